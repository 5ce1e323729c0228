// Drives a modal dialog from its own message loop: every time a dialog's modal loop (or a menu
// loop inside it) finds its queue empty, the dialog manager sends WM_ENTERIDLE to the loop's
// owner, and the next step of the script runs (message boxes, which ask for no idle messages,
// get a marker posted when they open instead, and each step in them posts the next). A step
// therefore sees everything the previous step caused already handled, without waiting for time.
// Steps act as a user would, mostly by posting messages that pass through the modal loop (and so
// through the module's hook); a step must never send what opens a loop of its own (a message box),
// since it runs inside one.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>

namespace dialogtest {

struct Idle {
    HWND dialog = nullptr; // the dialog whose loop is idle (a message box is a dialog too)
    bool menuLoop = false; // a menu loop is idle instead (the dialog is in menu mode)
};

class IdleScript {
public:
    using Step = std::function<void(const Idle&)>;

    // Installs the script's hook on the calling thread; one script at a time.
    IdleScript();
    ~IdleScript();
    IdleScript(const IdleScript&) = delete;
    IdleScript& operator=(const IdleScript&) = delete;

    IdleScript& Then(Step step);
    // A step that stays at the head of the script until it returns true.
    IdleScript& Until(std::function<bool(const Idle&)> step);
    // Leaves menu mode (Escape) if a lone Alt press entered it, then goes on.
    IdleScript& LeaveMenuMode();
    // True when every step ran. A dialog still open after the last step is closed with
    // WM_CLOSE and the test fails.
    bool Finished() const { return steps_.empty(); }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ReadyHook(int code, WPARAM wParam, LPARAM lParam);
    void OnIdle(const Idle& idle);

    HHOOK hook_ = nullptr;
    HHOOK readyHook_ = nullptr;
    std::deque<std::function<bool(const Idle&)>> steps_;
    bool running_ = false;
};

// Actions of a user, posted so that they pass through the dialog's loop.
void TypeText(HWND edit, const std::string& text); // WM_CHAR per character
void PressKey(HWND window, WORD key);              // WM_KEYDOWN then WM_KEYUP
void Click(HWND button);                           // left button down and up at its centre
void ClearField(HWND edit);                        // select all, then a backspace
void FocusItem(HWND dialog, int item);             // as the user tabbing to it
void TabAway(HWND dialog);                         // Tab to the focused control

// Real input, for the tests that hold the desktop input lock.
void SendKey(WORD key, bool release);

std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int item);
// The selected line of a popup, as shown (empty when none is selected).
std::string PopupSelection(HWND dialog, int popup);
// The text of a message box and its title.
std::string MessageBoxText(HWND box);

} // namespace dialogtest
