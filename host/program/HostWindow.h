// The host's main window: it owns the module's dialogs and lives on the thread that calls the
// module, as an editor's document window would.
#pragma once

#include <string>

#include <windows.h>

class HostWindow {
public:
    // Shows a window with the title; throws JobError when the system cannot make one (no
    // display to show it on).
    explicit HostWindow(const std::string& title);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};
