// The main window's commands: menu item ids, the menu bar and the keyboard shortcuts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "host/desktop/ModuleShelf.h"

enum DesktopCommand : UINT {
    commandOpen = 100,
    commandSave,
    commandSaveAs,
    commandExit,
    commandUndo = 200,
    commandRedo,
    commandZoomIn = 300,
    commandZoomOut,
    commandFitInWindow,
    commandActualSize,
    commandSelectAll = 400,
    commandDeselect,
    commandRepeatFilter = 500,
    commandAboutHost = 600,
    // One command per shelf module, by its index.
    commandFirstFilter = 1000,
    commandFirstModuleAbout = 3000,
};
constexpr size_t commandsPerModuleRange = 2000;

// The menu bar: File, Edit, View, Select, Filter (one submenu per category), Help (an about
// entry per module and the host's own).
HMENU CreateDesktopMenu(const ModuleShelf& shelf);

// Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+Z, Ctrl+Y, Ctrl+Plus, Ctrl+Minus, Ctrl+0, Ctrl+1, Ctrl+A,
// Ctrl+D, Ctrl+F; destroyed with DestroyAcceleratorTable.
HACCEL CreateDesktopAccelerators();

// A popup item's text: the label, then the shortcut in the column after the widest label.
std::wstring ItemWithShortcut(const std::wstring& label, const std::wstring& shortcut);
// The Filter menu's repeat entry: "Repeat Veltane\tCtrl+F", or "Repeat Last Filter".
std::wstring RepeatItemText(const std::string* moduleName);
