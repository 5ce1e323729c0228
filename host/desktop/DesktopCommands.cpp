/*
 * Builds the menu bar and the keyboard table of the desktop host. The File, Edit, View and Select
 * menus come from fixed lists, while Filter and Help are filled from the module shelf, one item
 * per listed module. Such an item carries the module's index in its command number, added to a
 * base, so the shelf's order has to stay the same while the menu is in use. The shortcuts in the
 * labels are only text; the keys work through the accelerator table, so a changed shortcut must be
 * changed in both places.
 */
#include "host/desktop/DesktopCommands.h"

#include <array>

#include "host/program/TextEncoding.h"

namespace {

void Append(HMENU menu, UINT command, const wchar_t* text) {
    AppendMenuW(menu, MF_STRING, command, text);
}

// A fixed popup menu; an entry without a command is a separator.
struct MenuEntry {
    UINT command;
    const wchar_t* label;
    const wchar_t* shortcut;
};

HMENU PopupOf(std::initializer_list<MenuEntry> entries) {
    const HMENU menu = CreatePopupMenu();
    for (const MenuEntry& entry : entries) {
        if (entry.command == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if (entry.shortcut == nullptr) {
            Append(menu, entry.command, entry.label);
        } else {
            // The joined text is a temporary that lives until Append returns, which is long enough
            // because Windows copies the string into the menu.
            Append(menu, entry.command, ItemWithShortcut(entry.label, entry.shortcut).c_str());
        }
    }
    return menu;
}

HMENU FileMenu() {
    return PopupOf({{commandOpen, L"&Open...", L"Ctrl+O"},
                    {commandSave, L"&Save", L"Ctrl+S"},
                    {commandSaveAs, L"Save &As...", L"Ctrl+Shift+S"},
                    {0, nullptr, nullptr},
                    {commandExit, L"E&xit", nullptr}});
}

HMENU EditMenu() {
    return PopupOf({{commandUndo, L"&Undo", L"Ctrl+Z"}, {commandRedo, L"&Redo", L"Ctrl+Y"}});
}

HMENU ViewMenu() {
    return PopupOf({{commandZoomIn, L"Zoom &In", L"Ctrl++"},
                    {commandZoomOut, L"Zoom &Out", L"Ctrl+-"},
                    {commandFitInWindow, L"&Fit in Window", L"Ctrl+0"},
                    {commandActualSize, L"&Actual Size (100%)", L"Ctrl+1"}});
}

HMENU SelectMenu() {
    return PopupOf(
        {{commandSelectAll, L"&All", L"Ctrl+A"}, {commandDeselect, L"&Deselect", L"Ctrl+D"}});
}

HMENU FilterMenu(const ModuleShelf& shelf) {
    const HMENU menu = CreatePopupMenu();
    // Greyed until there is a filter to repeat, but added with its command number so that it can
    // be found, renamed and enabled later.
    AppendMenuW(menu, MF_STRING | MF_GRAYED, commandRepeatFilter, RepeatItemText(nullptr).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (const ShelfCategory& category : shelf.Categories()) {
        const HMENU submenu = CreatePopupMenu();
        for (const size_t module : category.modules) {
            // The number comes from the index in the whole shelf, not from the place in the
            // submenu: module 5 is commandFirstFilter + 5 in whichever category it appears.
            Append(submenu, UINT(commandFirstFilter + module),
                   MenuText(shelf.Modules()[module].name).c_str());
        }
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu),
                    MenuText(category.name).c_str());
    }
    if (shelf.Modules().empty()) {
        // Command 0 is harmless here because a greyed item cannot be chosen.
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"(no filter modules found)");
    }
    return menu;
}

HMENU HelpMenu(const ModuleShelf& shelf) {
    const HMENU menu = CreatePopupMenu();
    for (const ShelfCategory& category : shelf.Categories()) {
        for (const size_t module : category.modules) {
            const std::wstring text =
                L"About " + MenuText(PlainName(shelf.Modules()[module].name)) + L"...";
            // Uses a base of its own, so the same module index gives different commands for
            // running a filter and for showing its About box.
            Append(menu, UINT(commandFirstModuleAbout + module), text.c_str());
        }
    }
    if (!shelf.Modules().empty()) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    Append(menu, commandAboutHost, L"&About krfhost...");
    return menu;
}

} // namespace

HMENU CreateDesktopMenu(const ModuleShelf& shelf) {
    const HMENU bar = CreateMenu();
    // The popups become part of the bar, and destroying the bar destroys them as well.
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(FileMenu()), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(EditMenu()), L"&Edit");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(ViewMenu()), L"&View");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(SelectMenu()), L"&Select");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(FilterMenu(shelf)), L"Fil&ter");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(HelpMenu(shelf)), L"&Help");
    return bar;
}

HACCEL CreateDesktopAccelerators() {
    // FVIRTKEY makes the letters virtual-key codes, so Caps Lock does not matter. The modifiers
    // must match exactly, which keeps Ctrl+S apart from Ctrl+Shift+S.
    constexpr BYTE control = FVIRTKEY | FCONTROL;
    // Zoom and the digits are listed twice, for the main keys and the numeric keypad. The size
    // must equal the number of entries: a larger one would add zeroed entries to the table.
    std::array<ACCEL, 16> keys{{
        {control, 'O', commandOpen},
        {control, 'S', commandSave},
        {control | FSHIFT, 'S', commandSaveAs},
        {control, 'Z', commandUndo},
        {control, 'Y', commandRedo},
        {control, VK_OEM_PLUS, commandZoomIn},
        {control, VK_ADD, commandZoomIn},
        {control, VK_OEM_MINUS, commandZoomOut},
        {control, VK_SUBTRACT, commandZoomOut},
        {control, '0', commandFitInWindow},
        {control, VK_NUMPAD0, commandFitInWindow},
        {control, '1', commandActualSize},
        {control, VK_NUMPAD1, commandActualSize},
        {control, 'A', commandSelectAll},
        {control, 'D', commandDeselect},
        {control, 'F', commandRepeatFilter},
    }};
    return CreateAcceleratorTableW(keys.data(), int(keys.size()));
}

// In a Windows menu the tab starts the shortcut column.
std::wstring ItemWithShortcut(const std::wstring& label, const std::wstring& shortcut) {
    // Wine starts the shortcut column where the widest label ends by its measure, and draws a
    // run of full stops wider than it measures them ("Save As..." ran into "Ctrl+Shift+S"):
    // the spaces, which the measure counts, keep the columns apart.
    return label + L"   \t" + shortcut;
}

// A null name means that no filter has run yet and gives the general wording, as FilterMenu uses
// it.
std::wstring RepeatItemText(const std::string* moduleName) {
    return ItemWithShortcut(moduleName != nullptr ? L"&Repeat " + MenuText(PlainName(*moduleName))
                                                  : std::wstring(L"&Repeat Last Filter"),
                            L"Ctrl+F");
}
