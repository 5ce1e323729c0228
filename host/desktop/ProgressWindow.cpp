/*
 * Builds a small captioned popup with a label, a progress bar and a Cancel button, which the code
 * running a filter updates and polls. One state record per window, reached through its handle,
 * joins the two sides: message dispatch sets the cancel flag in it, ShowProgress moves the bar it
 * names, and ProgressCancelRequested reads the flag. Cancelling is merely recorded here, so the
 * run goes on until its caller polls and stops. The class has to be registered before a window is
 * created, and clicks arrive only while the window's thread dispatches messages.
 */
#include "host/desktop/ProgressWindow.h"

#include <commctrl.h>

#include "host/desktop/WindowState.h"

const wchar_t progressWindowClass[] = L"KrfhostProgress";

namespace {

constexpr int32_t windowWidth = 360;
constexpr int32_t windowHeight = 130;
constexpr int progressBarId = 100;

struct ProgressState {
    HWND window = nullptr;
    HWND label = nullptr;
    HWND bar = nullptr;
    HWND cancelButton = nullptr;
    // Goes from false to true once and is not cleared again; a new run gets a fresh flag with a
    // new window.
    bool cancelRequested = false;
};

ProgressState* StateOf(HWND window) {
    return WindowStateOf<ProgressState>(window);
}

LRESULT OnCreate(ProgressState& state, const CREATESTRUCTW& create) {
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RECT client{};
    GetClientRect(state.window, &client);
    // Leaves 12 pixels free on both sides, measured in the client area, which the frame makes
    // narrower than windowWidth.
    const int32_t width = client.right - 24;
    state.label =
        CreateWindowExW(0, L"STATIC", L"Filtering the image...", WS_CHILD | WS_VISIBLE, 12, 10,
                        width, 18, state.window, nullptr, create.hInstance, nullptr);
    state.bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 12, 34, width,
                                18, state.window, reinterpret_cast<HMENU>(progressBarId),
                                create.hInstance, nullptr);
    // For a child window the menu parameter carries its id, so a click arrives as the WM_COMMAND
    // with IDCANCEL that the dispatch function tests for.
    state.cancelButton = CreateWindowExW(
        0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        client.right - 12 - 88, 62, 88, 26, state.window, reinterpret_cast<HMENU>(IDCANCEL),
        create.hInstance, nullptr);
    for (const HWND child : {state.label, state.bar, state.cancelButton}) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SendMessageW(state.bar, PBM_SETRANGE32, 0, 1);
    return 0;
}

// Reached from the button and from closing; the early return makes a repeated request harmless.
// The window stays open until the caller destroys it, so the label and the disabled button show
// that the request was taken.
void RequestCancel(ProgressState& state) {
    if (state.cancelRequested) {
        return;
    }
    state.cancelRequested = true;
    SetWindowTextW(state.label, L"Cancelling...");
    EnableWindow(state.cancelButton, FALSE);
}

LRESULT DispatchProgressMessage(ProgressState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return OnCreate(state, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            RequestCancel(state);
        }
        return 0;
    // Not passed on to DefWindowProcW, which would destroy the window while the run still holds
    // its handle.
    case WM_CLOSE:
        RequestCancel(state);
        return 0;
    default:
        return DefWindowProcW(state.window, message, wParam, lParam);
    }
}

} // namespace

bool RegisterProgressWindowClass(HINSTANCE instance) {
    return RegisterStatefulClass<ProgressState, &DispatchProgressMessage>(
        instance, progressWindowClass, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

void UnregisterProgressWindowClass(HINSTANCE instance) {
    UnregisterClassW(progressWindowClass, instance);
}

HWND CreateProgressWindow(HWND owner, const std::wstring& title) {
    RECT ownerRect{};
    GetWindowRect(owner, &ownerRect);
    // Screen coordinates: an owner from 100 to 900 gives (1000 - 360) / 2 = 320, which leaves 220
    // on either side.
    const int32_t x = (ownerRect.left + ownerRect.right - windowWidth) / 2;
    const int32_t y = (ownerRect.top + ownerRect.bottom - windowHeight) / 2;
    const HWND window = CreateWindowExW(
        WS_EX_DLGMODALFRAME, progressWindowClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
        x, y, windowWidth, windowHeight, owner, nullptr,
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        // Paints the window now instead of when the message queue next runs empty.
        UpdateWindow(window);
    }
    return window;
}

void ShowProgress(HWND progress, int32_t done, int32_t total) {
    ProgressState* const state = progress != nullptr ? StateOf(progress) : nullptr;
    if (state == nullptr || total <= 0) {
        return;
    }
    SendMessageW(state->bar, PBM_SETRANGE32, 0, total);
    // `done` counts from 0, so band 0 of 4 shows a quarter and band 3 a full bar.
    SendMessageW(state->bar, PBM_SETPOS, WPARAM(done + 1), 0);
}

bool ProgressCancelRequested(HWND progress) {
    const ProgressState* const state = progress != nullptr ? StateOf(progress) : nullptr;
    return state != nullptr && state->cancelRequested;
}
