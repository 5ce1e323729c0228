/*
 * Receives the main window's messages and turns them into commands on the document, the view and
 * the modules. Commands can run message loops of their own, so a busy flag keeps a second command
 * from starting inside the first; a close during a filter run becomes a cancel request instead.
 * Each command ends by clearing the flag, refreshing the window and arming a timer. That timer
 * signals the events of those who asked to know when the window has settled.
 */
#include "host/desktop/MainWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <memory>
#include <string>
#include <vector>

#include "host/desktop/DesktopCommands.h"
#include "host/desktop/MainWindowState.h"
#include "host/desktop/WindowState.h"

const wchar_t mainWindowClass[] = L"KrfhostDesktop";

using namespace main_window;

namespace {

// Posted to itself once the window shows, to open the image named on the command line.
constexpr UINT openInitialMessage = WM_APP + 2;
// Timer messages come after every posted and input message, so a settle answered from the
// timer comes after the input sent before it too.
constexpr UINT_PTR settleTimer = 1;
constexpr UINT settleDelay = USER_TIMER_MINIMUM;

MainWindowState* StateOf(HWND window) {
    return WindowStateOf<MainWindowState>(window);
}

// Answers the settle requests once the messages queued now are handled.
void SettlePending(MainWindowState& state) {
    // Setting a timer with the same id again restarts it, so repeated calls leave one timer, not
    // several.
    if (!state.pendingSettles.empty()) {
        SetTimer(state.window, settleTimer, settleDelay, nullptr);
    }
}

LRESULT OnTimer(MainWindowState& state, UINT_PTR timer) {
    if (timer != settleTimer) {
        return 0;
    }
    // A window timer repeats until it is killed; this one is used for a single shot.
    KillTimer(state.window, settleTimer);
    // A nested message loop can deliver the timer in the middle of a command. The requests stay in
    // the list until that command is done.
    if (state.busy) {
        return 0; // the command's end arms the timer again
    }
    // One tick answers all the requests gathered so far. The events are signalled here but not
    // closed.
    for (const HANDLE event : state.pendingSettles) {
        SetEvent(event);
    }
    state.pendingSettles.clear();
    return 0;
}

// ---- Commands

void RunCommand(MainWindowState& state, UINT command) {
    // Taken before the command runs; saving depends on it here as well as in the menu's grayed
    // items.
    const bool hasImage = state.document.HasImage();
    switch (command) {
    case commandOpen:
        Open(state);
        break;
    case commandSave:
        if (hasImage) {
            Save(state);
        }
        break;
    case commandSaveAs:
        if (hasImage) {
            SaveAs(state);
        }
        break;
    case commandExit:
        // Posted, not sent: busy is still set at this point, and OnClose would ignore a close that
        // came now. The posted message is handled after the command has returned.
        PostMessageW(state.window, WM_CLOSE, 0, 0);
        break;
    case commandUndo:
        // Undo and Redo do nothing on an empty history, so they need no check here.
        state.document.Undo();
        break;
    case commandRedo:
        state.document.Redo();
        break;
    case commandZoomIn:
        SetZoom(state, false, ZoomInFrom(CurrentZoom(state)));
        break;
    case commandZoomOut:
        SetZoom(state, false, ZoomOutFrom(CurrentZoom(state)));
        break;
    case commandFitInWindow:
        SetZoom(state, true, state.zoom);
        break;
    case commandActualSize:
        SetZoom(state, false, actualSize);
        break;
    case commandSelectAll:
        state.document.SelectAll();
        break;
    case commandDeselect:
        state.document.Deselect();
        break;
    case commandRepeatFilter:
        RepeatLastFilter(state);
        break;
    case commandAboutHost:
        ShowHostAbout(state);
        break;
    default:
        // The offset in the range is the module's index on the shelf: 1003 runs module 3 and 3003
        // shows its about box. The ranges are 1000 to 2999 and 3000 to 4999, so they do not
        // overlap.
        if (command >= commandFirstFilter &&
            command < commandFirstFilter + commandsPerModuleRange) {
            RunModule(state, command - commandFirstFilter, std::nullopt);
        } else if (command >= commandFirstModuleAbout &&
                   command < commandFirstModuleAbout + commandsPerModuleRange) {
            ShowAboutOf(state, command - commandFirstModuleAbout);
        }
        break;
    }
}

LRESULT OnCommand(MainWindowState& state, UINT command) {
    // Reached when a dialog or a filter run pumps messages inside another command; the new command
    // is dropped, not queued.
    if (state.busy) {
        return 0;
    }
    state.busy = true;
    RunCommand(state, command);
    state.busy = false;
    // Comes after busy is cleared, so the window is refreshed in its idle state.
    Refresh(state);
    SettlePending(state);
    // Ends the message loop with this code, which RunDesktop returns as the exit status.
    if (state.quitCode) {
        PostQuitMessage(*state.quitCode);
    }
    return 0;
}

void EnableItem(HMENU menu, UINT command, bool enabled) {
    // A command that the opened popup does not hold is simply not found, which lets
    // OnInitMenuPopup go through the same list for each popup.
    EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

LRESULT OnInitMenuPopup(MainWindowState& state, HMENU menu) {
    // The menu can open while a command is pumping messages; everything set below is then grayed.
    const bool idle = !state.busy;
    const bool hasImage = state.document.HasImage() && idle;
    EnableItem(menu, commandOpen, idle);
    EnableItem(menu, commandSave, hasImage);
    EnableItem(menu, commandSaveAs, hasImage);
    EnableItem(menu, commandUndo, idle && state.document.CanUndo());
    EnableItem(menu, commandRedo, idle && state.document.CanRedo());
    EnableItem(menu, commandZoomIn, hasImage && CanZoomIn(CurrentZoom(state)));
    EnableItem(menu, commandZoomOut, hasImage && CanZoomOut(CurrentZoom(state)));
    EnableItem(menu, commandFitInWindow, hasImage);
    EnableItem(menu, commandActualSize, hasImage);
    EnableItem(menu, commandSelectAll, hasImage);
    EnableItem(menu, commandDeselect, hasImage && state.document.Selection().has_value());
    // Points into the shelf's module list, so it is used within this call and not kept.
    const std::string* lastName =
        state.lastFilter ? &state.shelf->Modules()[state.lastFilter->module].name : nullptr;
    // ModifyMenuW sets the item's state along with its text, and without a gray flag the item
    // becomes enabled. The EnableItem call for it therefore has to follow.
    ModifyMenuW(menu, commandRepeatFilter, MF_BYCOMMAND | MF_STRING, commandRepeatFilter,
                RepeatItemText(lastName).c_str());
    EnableItem(menu, commandRepeatFilter, hasImage && state.lastFilter.has_value());
    const auto& modules = state.shelf->Modules();
    for (size_t module = 0; module < modules.size(); ++module) {
        // The same mode test that RunFilter makes, so a module that would refuse the image cannot
        // be picked.
        EnableItem(menu, UINT(commandFirstFilter + module),
                   hasImage &&
                       modules[module].modes.Accepts(state.document.Description().imageMode));
        // An about box needs no image, just an idle window.
        EnableItem(menu, UINT(commandFirstModuleAbout + module), idle);
    }
    return 0;
}

// ---- Window life

LRESULT OnCreate(MainWindowState& state, const CREATESTRUCTW& create) {
    // Copied because the pointer leads to the caller's options, which are promised just for the
    // time of the CreateWindowExW call.
    state.options = *static_cast<const MainWindowOptions*>(create.lpCreateParams);
    state.shelf = std::make_unique<ModuleShelf>(state.options.modulesFolder);
    // Built from the shelf, which has to be loaded first: the filter and about ids are indexes
    // into its modules.
    state.menu = CreateDesktopMenu(*state.shelf);
    SetMenu(state.window, state.menu);
    state.statusBar = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                      0, state.window, nullptr, create.hInstance, nullptr);
    // Both scroll bars start without WS_VISIBLE and so stay hidden until they are shown
    // explicitly.
    state.horizontalBar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_HORZ, 0, 0, 0, 0,
                                          state.window, nullptr, create.hInstance, nullptr);
    state.verticalBar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_VERT, 0, 0, 0, 0,
                                        state.window, nullptr, create.hInstance, nullptr);
    if (state.options.image) {
        PostMessageW(state.window, openInitialMessage, 0, 0);
    }
    return 0;
}

LRESULT OnSize(MainWindowState& state, int32_t width) {
    // The status bar is null until OnCreate has made it, and a size message can come before that.
    if (state.statusBar != nullptr) {
        SendMessageW(state.statusBar, WM_SIZE, 0, 0);
        // Right edges of the four parts; -1 runs to the window's end. A width of 960 gives 240,
        // 310 and 550, while 600 gives 170, 240 and 430 because the minimum widths take over.
        const int parts[] = {std::max(width / 4, 170), std::max(width / 4, 170) + 70,
                             std::max(width / 4, 170) + 70 + std::max(width / 4, 190), -1};
        SendMessageW(state.statusBar, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(parts));
    }
    Refresh(state); // lays the scroll bars out for the new size
    return 0;
}

LRESULT OnSetCursor(MainWindowState& state, WPARAM wParam, LPARAM lParam) {
    // Tested first, so the wait cursor shows over the frame and menu too, not just over the image.
    if (state.filtering) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    if (LOWORD(lParam) == HTCLIENT && state.document.HasImage()) {
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        return TRUE;
    }
    return DefWindowProcW(state.window, WM_SETCURSOR, wParam, lParam);
}

LRESULT OnClose(MainWindowState& state) {
    if (state.filtering) {
        // The window has to outlive the run that is using it, so a close just leaves a request to
        // stop. The user has to close again once the run has ended.
        state.cancelRequested = true;
        return 0;
    }
    if (state.busy) {
        return 0;
    }
    // Guards the question about unsaved changes: commands and further closes that arrive while it
    // is open are ignored.
    state.busy = true;
    const bool close = ConfirmDiscard(state);
    state.busy = false;
    // Done before the window is destroyed; after DestroyWindow this method no longer touches the
    // state. Requests still waiting then are answered by OnDestroy.
    SettlePending(state);
    if (close) {
        DestroyWindow(state.window);
    } else {
        Refresh(state);
    }
    return 0;
}

LRESULT OnSettle(MainWindowState& state, HANDLE event) {
    state.pendingSettles.push_back(event);
    // During a command the timer may fire without effect; the command's end arms it again, so the
    // request is not lost.
    SettlePending(state);
    return 0;
}

LRESULT OnOpenInitial(MainWindowState& state) {
    // An image named on the command line is opened once, from this message; if a command is
    // already running, it is skipped.
    if (state.busy || !state.options.image) {
        return 0;
    }
    // Follows the same steps as OnCommand, so commands cannot start while the file is being
    // opened.
    state.busy = true;
    OpenFile(state, *state.options.image);
    state.busy = false;
    Refresh(state);
    SettlePending(state);
    return 0;
}

// Nothing is left to wait for once the window goes.
LRESULT OnDestroy(MainWindowState& state) {
    for (const HANDLE event : state.pendingSettles) {
        SetEvent(event);
    }
    state.pendingSettles.clear();
    // Ends the loop in RunDesktop with status 0.
    PostQuitMessage(0);
    return 0;
}

LRESULT DispatchMainMessage(MainWindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(state, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_SIZE:
        return OnSize(state, LOWORD(lParam));
    case WM_PAINT:
        return OnPaint(state);
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids flicker; OnPaint therefore has to cover
        // the whole client area.
        return 1;
    case WM_COMMAND:
        return OnCommand(state, LOWORD(wParam));
    case WM_INITMENUPOPUP:
        return OnInitMenuPopup(state, reinterpret_cast<HMENU>(wParam));
    case WM_LBUTTONDOWN:
        // The signed macros matter: while the mouse is captured, positions left of or above the
        // window are negative, and LOWORD would turn -1 into 65535.
        return OnLeftButtonDown(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_MOUSEMOVE:
        return OnMouseMove(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_LBUTTONUP:
        return OnLeftButtonUp(state, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_CAPTURECHANGED:
        return OnCaptureChanged(state);
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The bars are separate controls, so lParam carries the handle that tells which one was
        // moved.
        return OnScroll(state, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
    case WM_MOUSEWHEEL:
        // The wheel distance is signed: 0xFF88 has to be read as -120, not as 65416.
        return OnMouseWheel(state, int16_t(HIWORD(wParam)), LOWORD(wParam));
    case WM_SETCURSOR:
        return OnSetCursor(state, wParam, lParam);
    case WM_CLOSE:
        return OnClose(state);
    case WM_TIMER:
        return OnTimer(state, wParam);
    case settleMessage:
        return OnSettle(state, reinterpret_cast<HANDLE>(wParam));
    case openInitialMessage:
        return OnOpenInitial(state);
    case WM_DESTROY:
        return OnDestroy(state);
    default:
        return DefWindowProcW(state.window, message, wParam, lParam);
    }
}

} // namespace

bool RegisterMainWindowClass(HINSTANCE instance) {
    return RegisterStatefulClass<MainWindowState, &DispatchMainMessage>(
        instance, mainWindowClass, nullptr, LoadIconW(nullptr, IDI_APPLICATION));
}

void UnregisterMainWindowClass(HINSTANCE instance) {
    UnregisterClassW(mainWindowClass, instance);
}

HWND CreateMainWindow(HINSTANCE instance, const MainWindowOptions& options) {
    const HWND window = CreateWindowExW(
        0, mainWindowClass, programName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 960, 720,
        nullptr, nullptr, instance, const_cast<MainWindowOptions*>(&options));
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    return window;
}

const DesktopDocument& DocumentOfWindow(HWND window) {
    // The window must be a live main window, since the state is used without a null check. The
    // reference is good just as long as the window's state.
    return StateOf(window)->document;
}

ViewMapping ViewMappingOfWindow(HWND window) {
    return CurrentMapping(*StateOf(window));
}
