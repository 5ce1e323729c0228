/*
 * Runs queued test steps from inside the modal loops of the calling thread, through two thread
 * hooks. The sent-message hook catches WM_ENTERIDLE and hands it to OnIdle; for dialogs that send
 * none, it posts a marker that the second hook catches as the loop takes it from the queue. OnIdle
 * runs the step at the head and removes it once it returns true. The hooks reach the script
 * through one shared pointer, so the script must be alive, with its steps queued, before the
 * dialog opens. The free functions are what steps use to act on controls and read them.
 */
#include "dialog/tests/IdleScript.h"

#include <gtest/gtest.h>

namespace dialogtest {

namespace {

// A hook procedure gets no user data, so the static hooks find their script here. It is null when
// no script exists, and the hooks then just pass messages on.
IdleScript* activeScript = nullptr;

// The static text of a message box.
constexpr int messageBoxTextItem = 0xFFFF;

// Message boxes ask for no idle messages (DS_NOIDLEMSG): such a dialog gets a message posted
// when it is initialised, and its loop's taking that message stands for its idle moment.
UINT LoopReadyMessage() {
    static const UINT message = RegisterWindowMessageA("VeltaneTestLoopReady");
    return message;
}

bool SendsNoIdleMessages(HWND dialog) {
    return (GetWindowLongA(dialog, GWL_STYLE) & DS_NOIDLEMSG) != 0;
}

} // namespace

IdleScript::IdleScript() {
    activeScript = this;
    // Two kinds of hook are needed: WH_CALLWNDPROC sees sent messages such as WM_ENTERIDLE,
    // WH_GETMESSAGE sees posted ones such as the marker.
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &IdleScript::Hook, nullptr, GetCurrentThreadId());
    readyHook_ =
        SetWindowsHookExA(WH_GETMESSAGE, &IdleScript::ReadyHook, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook_, nullptr);
    EXPECT_NE(readyHook_, nullptr);
}

IdleScript::~IdleScript() {
    UnhookWindowsHookEx(readyHook_);
    UnhookWindowsHookEx(hook_);
    activeScript = nullptr;
}

IdleScript& IdleScript::Then(Step step) {
    steps_.push_back([step = std::move(step)](const Idle& idle) {
        step(idle);
        return true;
    });
    return *this;
}

IdleScript& IdleScript::Until(std::function<bool(const Idle&)> step) {
    steps_.push_back(std::move(step));
    return *this;
}

IdleScript& IdleScript::LeaveMenuMode() {
    // Menu mode ends only when the posted Escape is handled, so the step stays queued and looks
    // again at the next idle moment. Without a menu loop it is done at once and posts nothing.
    return Until([](const Idle& idle) {
        if (!idle.menuLoop) {
            return true;
        }
        PostMessageA(GetFocus() != nullptr ? GetFocus() : idle.dialog, WM_KEYDOWN, VK_ESCAPE, 1);
        return false;
    });
}

LRESULT CALLBACK IdleScript::Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && activeScript != nullptr) {
        if (sent->message == WM_ENTERIDLE) {
            activeScript->OnIdle(
                Idle{reinterpret_cast<HWND>(sent->lParam), sent->wParam == MSGF_MENU});
        } else if (sent->message == WM_INITDIALOG && SendsNoIdleMessages(sent->hwnd)) {
            // The hook runs before the box has handled WM_INITDIALOG. The marker is posted, not
            // sent, so that it waits until the box's own loop runs.
            PostMessageA(sent->hwnd, LoopReadyMessage(), 0, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK IdleScript::ReadyHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    // A peek that leaves the message in the queue also comes through here; without the PM_REMOVE
    // test one marker could run two steps.
    if (code == HC_ACTION && wParam == PM_REMOVE && message->message == LoopReadyMessage()) {
        HWND dialog = message->hwnd;
        // Made harmless before the step runs, as the loop still dispatches this message
        // afterwards.
        message->message = WM_NULL;
        if (activeScript != nullptr && IsWindow(dialog)) {
            activeScript->OnIdle(Idle{dialog, false});
            // The next step for this dialog needs another moment of its loop.
            if (IsWindow(dialog) && IsWindowEnabled(dialog)) {
                // The new marker queues behind whatever the step posted, so that is handled first.
                // A window that is gone or disabled gets none.
                PostMessageA(dialog, LoopReadyMessage(), 0, 0);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void IdleScript::OnIdle(const Idle& idle) {
    if (running_) {
        return; // a step that runs a loop of its own
    }
    if (steps_.empty()) {
        ADD_FAILURE() << "the script ended with a dialog still open";
        if (idle.menuLoop) {
            PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            PostMessageA(idle.dialog, WM_CLOSE, 0, 0);
        }
        return;
    }
    // The step stays at the head while it runs. Without this flag, an idle moment in a nested loop
    // would start the same step again.
    running_ = true;
    const bool done = steps_.front()(idle);
    running_ = false;
    if (done) {
        steps_.pop_front();
    }
}

void TypeText(HWND edit, const std::string& text) {
    for (const char c : text) {
        // The cast keeps characters above 127 from being sign-extended into a huge WPARAM.
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
}

void PressKey(HWND window, WORD key) {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    // The two top bits mark a key that was down and is now released, as in a real WM_KEYUP.
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

void Click(HWND button) {
    RECT client;
    GetClientRect(button, &client);
    const LPARAM at = MAKELPARAM(client.right / 2, client.bottom / 2);
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(button, WM_LBUTTONUP, 0, at);
}

void ClearField(HWND edit) {
    // The selection is made at once and the backspace is posted, so text typed by a later TypeText
    // arrives after the field is emptied.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    PostMessageA(edit, WM_CHAR, VK_BACK, 1);
}

void FocusItem(HWND dialog, int item) {
    // Sent, so the focus has moved on return. Going through the dialog manager also keeps the
    // default button right, which a bare SetFocus does not.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, item)), TRUE);
}

void TabAway(HWND dialog) {
    HWND focus = GetFocus();
    PostMessageA(focus != nullptr ? focus : dialog, WM_KEYDOWN, VK_TAB, 1);
}

void SendKey(WORD key, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

std::string WindowText(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int item) {
    return WindowText(GetDlgItem(dialog, item));
}

std::string PopupSelection(HWND dialog, int popup) {
    const LRESULT line = SendDlgItemMessageA(dialog, popup, CB_GETCURSEL, 0, 0);
    char text[64] = {};
    // CB_GETCURSEL gives -1 when nothing is selected, and the text then stays empty. CB_GETLBTEXT
    // takes no buffer size, so a line must fit in 63 characters.
    if (line >= 0) {
        SendDlgItemMessageA(dialog, popup, CB_GETLBTEXT, line, reinterpret_cast<LPARAM>(text));
    }
    return text;
}

std::string MessageBoxText(HWND box) {
    return ItemText(box, messageBoxTextItem);
}

} // namespace dialogtest
