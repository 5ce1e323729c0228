// One state record per window: made when the window is created, kept in its user data, handed
// to the window's dispatch function with every message, and deleted when the window goes.
#pragma once

#include <windows.h>

// `State` has a `window` field; `Dispatch` handles every message between creation and
// destruction, handing what it does not handle to DefWindowProcW.
template <typename State, LRESULT (*Dispatch)(State&, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK StatefulWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* const state = new State();
        state->window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* const state = reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete state;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return Dispatch(*state, message, wParam, lParam);
}

template <typename State> State* WindowStateOf(HWND window) {
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Registers the window class of a stateful window; false when the window system refuses.
template <typename State, LRESULT (*Dispatch)(State&, UINT, WPARAM, LPARAM)>
bool RegisterStatefulClass(HINSTANCE instance, const wchar_t* className, HBRUSH background,
                           HICON icon = nullptr) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &StatefulWindowProc<State, Dispatch>;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = icon;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass) != 0;
}
