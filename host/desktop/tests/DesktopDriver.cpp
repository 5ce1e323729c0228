#include "host/desktop/tests/DesktopDriver.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <vector>

#include "host/desktop/DesktopProgram.h"
#include "host/desktop/MainWindow.h"

namespace {

// The driver whose program thread runs the hooks; one program at a time per test process.
DesktopDriver* hookedDriver = nullptr;
HHOOK activationHook = nullptr;
HHOOK keyboardHook = nullptr;
HHOOK mouseHook = nullptr;

constexpr wchar_t probeClass[] = L"DesktopDriverProbe";
// Asked of the probe window: the kinds of input (QS_ bits) waiting in its thread's queue.
constexpr UINT probeInputWaiting = WM_APP + 40;
// Asked of the probe window: the key's state as its thread's next message will see it.
constexpr UINT probeKeyState = WM_APP + 41;
constexpr int inputSendings = 4;

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

INPUT Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT MouseAt(POINT screen, DWORD buttons) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((int64_t(screen.x) * 65535 + (width - 1) / 2) / (width - 1));
    input.mi.dy = LONG((int64_t(screen.y) * 65535 + (height - 1) / 2) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    return input;
}

void Send(std::vector<INPUT> inputs) {
    const UINT sent = SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    EXPECT_EQ(sent, inputs.size()) << "SendInput refused the input";
}

std::wstring Describe(HWND window) {
    if (window == nullptr) {
        return L"none";
    }
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return ClassOf(window) + L" \"" + title + L"\"" +
           (process == GetCurrentProcessId() ? L"" : L" of another process") +
           (IsWindowVisible(window) ? L"" : L", hidden") +
           (IsWindowEnabled(window) ? L"" : L", disabled");
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        narrow += c < 0x80 ? char(c) : '?';
    }
    return narrow;
}

// "No" to a question about unsaved changes; a box without that button (a message left open by
// a failed test) takes the Cancel after it.
void Dismiss(HWND dialog) {
    DesktopDriver::Answer(dialog, IDNO);
    DesktopDriver::Answer(dialog, IDCANCEL);
}

BOOL CALLBACK AddDescription(HWND window, LPARAM text) {
    *reinterpret_cast<std::wstring*>(text) += L" [" + Describe(window) + L"]";
    return TRUE;
}

bool Within(HWND outer, HWND window) {
    return window != nullptr && (window == outer || IsChild(outer, window));
}

} // namespace

DesktopDriver::DesktopDriver(GuiOptions options) {
    ended_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread(&DesktopDriver::ThreadMain, this, std::move(options));
    main_ = WaitForWindow(mainWindowClass);
    if (main_ != nullptr) {
        Settle();
    }
}

DesktopDriver::~DesktopDriver() {
    {
        std::lock_guard lock(mutex_);
        answerQuestionsWithNo_ = true;
    }
    if (Running() && main_ != nullptr) {
        PostMessageW(main_, WM_CLOSE, 0, 0);
    }
    // A question about unsaved changes already open is answered here; one that opens later is
    // answered by the hook.
    for (;;) {
        std::unique_lock lock(mutex_);
        const bool woken =
            activated_.wait_for(lock, std::chrono::milliseconds(programTimeoutMs),
                                [&] { return programEnded_ || !activations_.empty(); });
        if (!woken) {
            lock.unlock();
            // A program that will not close cannot be joined: the failure is reported and the
            // test program ends here rather than at the test's time limit.
            ADD_FAILURE() << "the desktop program did not close; " << Narrow(Seen());
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 1);
        }
        if (activations_.empty()) {
            break;
        }
        const auto [window, name] = activations_.front();
        activations_.pop_front();
        lock.unlock();
        if (name == L"#32770") {
            Dismiss(window);
        }
    }
    thread_.join();
    CloseHandle(ended_);
}

bool DesktopDriver::Running() const {
    return WaitForSingleObject(ended_, 0) != WAIT_OBJECT_0;
}

void DesktopDriver::ThreadMain(GuiOptions options) {
    threadId_ = GetCurrentThreadId();
    hookedDriver = this;
    activationHook = SetWindowsHookExW(WH_CBT, &ActivationHook, nullptr, threadId_);
    keyboardHook = SetWindowsHookExW(WH_KEYBOARD, &KeyboardHook, nullptr, threadId_);
    mouseHook = SetWindowsHookExW(WH_MOUSE, &MouseHook, nullptr, threadId_);
    WNDCLASSW probe{};
    probe.lpfnWndProc = &ProbeProc;
    probe.hInstance = GetModuleHandleW(nullptr);
    probe.lpszClassName = probeClass;
    const bool probeRegistered = RegisterClassW(&probe) != 0;
    {
        std::lock_guard lock(mutex_);
        probe_ = CreateWindowExW(0, probeClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 probe.hInstance, nullptr);
    }
    try {
        RunDesktop(options);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the desktop program failed: " << error.what();
    }
    {
        std::lock_guard lock(mutex_);
        DestroyWindow(probe_);
        probe_ = nullptr;
    }
    if (probeRegistered) {
        UnregisterClassW(probeClass, probe.hInstance);
    }
    UnhookWindowsHookEx(mouseHook);
    UnhookWindowsHookEx(keyboardHook);
    UnhookWindowsHookEx(activationHook);
    mouseHook = keyboardHook = activationHook = nullptr;
    hookedDriver = nullptr;
    {
        std::lock_guard lock(mutex_);
        programEnded_ = true;
        SetEvent(ended_);
    }
    activated_.notify_all();
}

LRESULT CALLBACK DesktopDriver::ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && hookedDriver != nullptr) {
        DesktopDriver& driver = *hookedDriver;
        const HWND window = reinterpret_cast<HWND>(wParam);
        const std::wstring name = ClassOf(window);
        std::function<void(HWND)> action;
        bool answerNo = false;
        {
            std::lock_guard lock(driver.mutex_);
            bool seen = false;
            for (const auto& activation : driver.activations_) {
                seen = seen || activation.first == window;
            }
            if (!seen) {
                driver.activations_.emplace_back(window, name);
            }
            if (name == driver.actionClass_) {
                action = driver.action_;
            }
            answerNo = driver.answerQuestionsWithNo_ && name == L"#32770";
        }
        driver.activated_.notify_all();
        if (action) {
            action(window);
        }
        if (answerNo) {
            Dismiss(window);
        }
    }
    return CallNextHookEx(activationHook, code, wParam, lParam);
}

LRESULT CALLBACK DesktopDriver::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    // HC_ACTION: the key was taken from the queue (a look without taking it is HC_NOREMOVE).
    if (code == HC_ACTION && hookedDriver != nullptr) {
        const bool up = (DWORD(lParam) & 0x80000000u) != 0;
        std::lock_guard lock(hookedDriver->mutex_);
        hookedDriver->taken_.push_back(
            Taken{UINT(up ? WM_KEYUP : WM_KEYDOWN), WORD(wParam), GetFocus()});
    }
    return CallNextHookEx(keyboardHook, code, wParam, lParam);
}

LRESULT CALLBACK DesktopDriver::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && hookedDriver != nullptr && wParam != WM_MOUSEMOVE &&
        wParam != WM_NCMOUSEMOVE) {
        const auto& mouse = *reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        std::lock_guard lock(hookedDriver->mutex_);
        hookedDriver->taken_.push_back(Taken{UINT(wParam), 0, mouse.hwnd});
    }
    return CallNextHookEx(mouseHook, code, wParam, lParam);
}

LRESULT CALLBACK DesktopDriver::ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == probeInputWaiting) {
        return LRESULT(HIWORD(GetQueueStatus(UINT(wParam))) & UINT(wParam));
    }
    if (message == probeKeyState) {
        return LRESULT(uint16_t(GetKeyState(int(wParam))));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool DesktopDriver::Failed(const std::string& what) {
    if (!stuck_) {
        stuck_ = true;
        ADD_FAILURE() << what << "; " << Narrow(Seen());
    }
    return false;
}

bool DesktopDriver::WaitUntil(const char* what, const std::function<bool()>& ready,
                              const std::function<void()>& again) {
    if (stuck_) {
        return false;
    }
    const DWORD started = GetTickCount();
    for (;;) {
        if (ready()) {
            return true;
        }
        if (!Running()) {
            return Failed(std::string("the desktop program ended while waiting for ") + what);
        }
        if (GetTickCount() - started >= programTimeoutMs) {
            return Failed(std::string("timed out waiting for ") + what);
        }
        if (again) {
            again();
        }
        // A look every few milliseconds; the program's end stops the wait at once.
        WaitForSingleObject(ended_, 10);
    }
}

bool DesktopDriver::BringForward(HWND front) {
    const DWORD thread = GetWindowThreadProcessId(front, nullptr);
    return WaitUntil(
        "the window in front with the focus",
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            return IsWindow(front) && IsWindowVisible(front) && IsWindowEnabled(front) &&
                   GetForegroundWindow() == front && GetGUIThreadInfo(thread, &info) &&
                   Within(front, info.hwndFocus);
        },
        [&] {
            if (GetForegroundWindow() != front) {
                SetForegroundWindow(front);
            }
        });
}

size_t DesktopDriver::TakenCount() const {
    std::lock_guard lock(mutex_);
    return taken_.size();
}

bool DesktopDriver::InputWaiting(UINT queueBits) const {
    HWND probe = nullptr;
    {
        std::lock_guard lock(mutex_);
        probe = probe_;
    }
    DWORD_PTR waiting = 0;
    // The program's thread answers in any of its message loops, a modal one included.
    if (probe == nullptr || SendMessageTimeoutW(probe, probeInputWaiting, queueBits, 0, SMTO_NORMAL,
                                                programTimeoutMs, &waiting) == 0) {
        return false;
    }
    return waiting != 0;
}

bool DesktopDriver::ProgramInFront(bool withFocus) {
    return WaitUntil(
        "a window of the program in front",
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof(info);
            return GetWindowThreadProcessId(GetForegroundWindow(), nullptr) == threadId_ &&
                   (!withFocus || (GetGUIThreadInfo(threadId_, &info) && info.hwndFocus));
        },
        [&] { SetForegroundWindow(GetLastActivePopup(main_)); });
}

bool DesktopDriver::Deliver(const char* what, const std::vector<INPUT>& inputs,
                            const std::function<bool(const Taken&)>& counts,
                            const std::function<bool()>& ready) {
    if (stuck_) {
        return false;
    }
    const UINT queueBits = inputs.front().type == INPUT_KEYBOARD ? QS_KEY : QS_MOUSEBUTTON;
    const auto taken = [&](size_t mark) {
        std::lock_guard lock(mutex_);
        for (size_t at = mark; at < taken_.size(); ++at) {
            if (counts(taken_[at])) {
                return true;
            }
        }
        return false;
    };
    for (int sending = 0; sending < inputSendings; ++sending) {
        if (!ready()) {
            return false;
        }
        const size_t mark = TakenCount();
        Send(inputs);
        // The input is in a queue once SendInput returns. In the program's, it is either taken
        // already or waiting there; in neither, it went to another program's window, and
        // sending it again cannot repeat anything this program saw.
        // Input waiting in the program's queue is handed at its taking to the thread of the
        // window then in front, so the program is kept in front until it takes it; input that
        // has left the queue untaken went elsewhere.
        bool left = false;
        const bool delivered = WaitUntil(
            what, [&] { return taken(mark) || (left = !InputWaiting(queueBits) && !taken(mark)); },
            [&] {
                if (GetWindowThreadProcessId(GetForegroundWindow(), nullptr) != threadId_) {
                    SetForegroundWindow(GetLastActivePopup(main_));
                }
            });
        if (!delivered || !left) {
            return delivered;
        }
    }
    return Failed(std::string(what) + ": every sending went to another program's window");
}

bool DesktopDriver::DeliverKeys(const char* what, const std::vector<INPUT>& keys, HWND front) {
    // One key at a time, each made again only if it went elsewhere: the program sees the keys
    // in order, each once, however often the window in front changes between them. The first
    // goes to `front`; the later ones to whichever window of the program is in front then,
    // since the keys before may have opened one. A change of the window in front can drop
    // the keys held down from the program's key state, so each held key is pressed again
    // (as its repeat would) before the next key goes.
    std::vector<WORD> held;
    for (size_t at = 0; at < keys.size(); ++at) {
        const KEYBDINPUT key = keys[at].ki;
        const bool up = (key.dwFlags & KEYEVENTF_KEYUP) != 0;
        const auto deliver = [&](const INPUT& input, UINT message) {
            return Deliver(
                what, {input},
                // A key taken while no window of the program had the focus (another program's
                // came in front) went to no window, so it counts as gone elsewhere.
                [&](const Taken& taken) {
                    return taken.key == input.ki.wVk && taken.message == message &&
                           (message == WM_KEYUP || taken.window != nullptr);
                },
                [&] {
                    if (at == 0) {
                        return BringForward(front);
                    }
                    return ProgramInFront(!up);
                });
        };
        if (at > 0) {
            for (const WORD down : held) {
                if (!KeyDownInProgram(down) && !deliver(Key(down, false), WM_KEYDOWN)) {
                    return false;
                }
            }
        }
        if (!deliver(keys[at], up ? WM_KEYUP : WM_KEYDOWN)) {
            return false;
        }
        if (up) {
            std::erase(held, key.wVk);
        } else {
            held.push_back(key.wVk);
        }
    }
    return true;
}

bool DesktopDriver::KeyDownInProgram(WORD key) const {
    HWND probe = nullptr;
    {
        std::lock_guard lock(mutex_);
        probe = probe_;
    }
    DWORD_PTR state = 0;
    return probe != nullptr &&
           SendMessageTimeoutW(probe, probeKeyState, key, 0, SMTO_NORMAL, programTimeoutMs,
                               &state) != 0 &&
           (state & 0x8000) != 0;
}

std::wstring DesktopDriver::Seen() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(threadId_, &info);
    std::wstring seen = L"in front: " + Describe(GetForegroundWindow()) +
                        L"; the program's focus: " + Describe(info.hwndFocus) + L"; its windows:";
    EnumThreadWindows(threadId_, &AddDescription, reinterpret_cast<LPARAM>(&seen));
    return seen;
}

void DesktopDriver::Command(UINT command) {
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool DesktopDriver::Settle() {
    if (stuck_) {
        return false;
    }
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PostMessageW(main_, settleMessage, reinterpret_cast<WPARAM>(event), 0);
    const HANDLE waits[] = {event, ended_};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, programTimeoutMs);
    CloseHandle(event);
    if (waited == DWORD(WAIT_TIMEOUT)) {
        return Failed("the desktop program did not settle");
    }
    return waited == WAIT_OBJECT_0;
}

HWND DesktopDriver::WaitForWindow(const std::wstring& className) {
    if (stuck_) {
        return nullptr;
    }
    std::unique_lock lock(mutex_);
    HWND found = nullptr;
    const bool got = activated_.wait_for(lock, std::chrono::milliseconds(programTimeoutMs), [&] {
        for (auto at = activations_.begin(); at != activations_.end(); ++at) {
            if (at->second == className) {
                found = at->first;
                activations_.erase(at);
                return true;
            }
        }
        return programEnded_;
    });
    lock.unlock();
    if (!got || found == nullptr) {
        Failed("no window of class " + Narrow(className) + " appeared");
        return nullptr;
    }
    // Activated while it is being shown: what the test does next needs it on the screen.
    if (!WaitUntil("the new window shown", [&] { return IsWindowVisible(found) != FALSE; })) {
        return nullptr;
    }
    return found;
}

void DesktopDriver::OnActivation(const std::wstring& className, std::function<void(HWND)> action) {
    std::lock_guard lock(mutex_);
    actionClass_ = className;
    action_ = std::move(action);
}

void DesktopDriver::PressKeys(std::initializer_list<WORD> keys, bool control, HWND front) {
    const HWND target = front != nullptr ? front : main_;
    std::vector<INPUT> inputs;
    if (control) {
        inputs.push_back(Key(VK_CONTROL, false));
    }
    for (const WORD key : keys) {
        inputs.push_back(Key(key, false));
        inputs.push_back(Key(key, true));
    }
    if (control) {
        inputs.push_back(Key(VK_CONTROL, true));
    }
    DeliverKeys("keys", inputs, target);
}

void DesktopDriver::TypeText(const std::wstring& text, HWND front) {
    std::vector<INPUT> inputs;
    for (const wchar_t c : text) {
        const WORD key = c == L'.' ? WORD(VK_OEM_PERIOD) : WORD(c);
        inputs.push_back(Key(key, false));
        inputs.push_back(Key(key, true));
    }
    DeliverKeys("typing", inputs, front);
}

void DesktopDriver::DragOverPixels(int32_t fromColumn, int32_t fromRow, int32_t toColumn,
                                   int32_t toRow) {
    if (!BringForward(main_)) {
        return;
    }
    const ViewMapping mapping = Mapping();
    auto screenOf = [&](int32_t column, int32_t row) {
        POINT point{(WindowXOf(mapping, column) + WindowXOf(mapping, column + 1)) / 2,
                    (WindowYOf(mapping, row) + WindowYOf(mapping, row + 1)) / 2};
        ClientToScreen(main_, &point);
        return point;
    };
    const POINT from = screenOf(fromColumn, fromRow);
    const POINT to = screenOf(toColumn, toRow);
    const POINT middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    const auto taken = [this](UINT message) {
        return [this, message](const Taken& taken) {
            return taken.message == message && taken.window == main_;
        };
    };
    // The press is made (and made again) only while both ends show the window in front; the
    // rest goes to the window that has the mouse captured then, while the program is in front.
    const bool pressed = Deliver(
        "the press", {MouseAt(from, 0), MouseAt(from, MOUSEEVENTF_LEFTDOWN)}, taken(WM_LBUTTONDOWN),
        [&] {
            return BringForward(main_) && WaitUntil("the window under the drag", [&] {
                       return WindowFromPoint(from) == main_ && WindowFromPoint(to) == main_;
                   });
        });
    if (pressed) {
        Deliver("the drag", {MouseAt(middle, 0), MouseAt(to, 0), MouseAt(to, MOUSEEVENTF_LEFTUP)},
                taken(WM_LBUTTONUP), [&] { return ProgramInFront(false); });
    }
}

void DesktopDriver::Click(HWND target, POINT screen) {
    const bool pressed = Deliver(
        "the press of the click", {MouseAt(screen, 0), MouseAt(screen, MOUSEEVENTF_LEFTDOWN)},
        [&](const Taken& taken) {
            return (taken.message == WM_LBUTTONDOWN || taken.message == WM_NCLBUTTONDOWN) &&
                   Within(target, taken.window);
        },
        [&] {
            return WaitUntil("the window under the click", [&] {
                if (Within(target, WindowFromPoint(screen))) {
                    return true;
                }
                SetForegroundWindow(target);
                return false;
            });
        });
    // A window may close on the press: the release goes to whichever window of the program
    // is then under the point.
    if (pressed) {
        Deliver(
            "the release of the click", {MouseAt(screen, MOUSEEVENTF_LEFTUP)},
            [](const Taken& taken) {
                return taken.message == WM_LBUTTONUP || taken.message == WM_NCLBUTTONUP;
            },
            [&] { return ProgramInFront(false); });
    }
}

void DesktopDriver::ClickAt(POINT screen) {
    Send({MouseAt(screen, 0), MouseAt(screen, MOUSEEVENTF_LEFTDOWN),
          MouseAt(screen, MOUSEEVENTF_LEFTUP)});
}

std::wstring DesktopDriver::Title() const {
    wchar_t text[512] = {};
    GetWindowTextW(main_, text, 512);
    return text;
}

std::wstring DesktopDriver::Status(int part) const {
    const HWND bar = FindWindowExW(main_, nullptr, STATUSCLASSNAMEW, nullptr);
    wchar_t text[512] = {};
    if (bar != nullptr &&
        LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, WPARAM(part), 0)) < std::size(text)) {
        SendMessageW(bar, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(text));
    }
    return text;
}

std::wstring DesktopDriver::DialogText(HWND dialog) {
    std::wstring texts;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static") {
            wchar_t text[2048] = {};
            GetWindowTextW(child, text, 2048);
            if (text[0] != 0) {
                texts += std::wstring(texts.empty() ? L"" : L"\n") + text;
            }
        }
    }
    return texts;
}

void DesktopDriver::Answer(HWND dialog, int button) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

void DesktopDriver::ChooseFile(HWND dialog, const std::wstring& path) {
    // The file name box of the system's dialogs: a combo box in newer layouts, an edit field
    // in older ones.
    constexpr int fileNameCombo = 0x47C;
    constexpr int fileNameEdit = 0x480;
    SetDlgItemTextW(dialog, fileNameCombo, path.c_str());
    SetDlgItemTextW(dialog, fileNameEdit, path.c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}
