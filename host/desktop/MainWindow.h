// The desktop host's main window: the image scaled into it, the menus, the status bar, the
// mouse selection, and the filter runs started from the Filter menu.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "host/desktop/DesktopDocument.h"
#include "host/desktop/ViewGeometry.h"

extern const wchar_t mainWindowClass[];
bool RegisterMainWindowClass(HINSTANCE instance);
void UnregisterMainWindowClass(HINSTANCE instance);

struct MainWindowOptions {
    std::filesystem::path modulesFolder;
    std::optional<std::filesystem::path> image; // opened once the window shows
    int32_t memoryLimit = 0;                    // offered to the modules
};

// Creates and shows the window; null when the window system refuses.
HWND CreateMainWindow(HINSTANCE instance, const MainWindowOptions& options);

// Posted to the main window with an event handle in wParam: the window sets the event once
// every command and every input queued before it has been handled, the filter runs and dialogs
// they started included. Lets a driver of the window wait for it without guessing how long it
// takes.
constexpr UINT settleMessage = WM_APP + 1;

// For drivers of the window, while it waits for input (after a settle): what it shows.
const DesktopDocument& DocumentOfWindow(HWND window);
ViewMapping ViewMappingOfWindow(HWND window);
