/*
 * Opens a plain top-level window and destroys it with the object. The constructor registers the
 * window class before it creates the window, since creation looks the class up by name. Messages
 * get the system's default handling.
 */
#include "host/program/HostWindow.h"

#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

constexpr wchar_t windowClassName[] = L"KrfhostMainWindow";

void RegisterHostClass() {
    // A static initialiser runs once, so further windows reuse the class. A failed registration is
    // not reported here: it shows when CreateWindowExW fails.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        windowClass.lpszClassName = windowClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

HostWindow::HostWindow(const std::string& title) {
    RegisterHostClass();
    window_ = CreateWindowExW(0, windowClassName, WideFromUtf8(title).c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 720, 540, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
        throw JobError("cannot open the host's window (error " + std::to_string(GetLastError()) +
                       "): the dialog needs an X display");
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
}

HostWindow::~HostWindow() {
    // Windows lets only the thread that created a window destroy it, so the object must end on
    // that thread.
    DestroyWindow(window_);
}
