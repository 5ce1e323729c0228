#include "host/desktop/tests/DesktopDriver.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>
#include <iterator>
#include <vector>

#include "host/desktop/DesktopProgram.h"
#include "host/desktop/MainWindow.h"

namespace {

// The driver whose program thread runs the hook; one program at a time per test process.
DesktopDriver* hookedDriver = nullptr;
HHOOK activationHook = nullptr;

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
            ADD_FAILURE() << "the desktop program did not close";
            break;
        }
        if (activations_.empty()) {
            break;
        }
        const auto [window, name] = activations_.front();
        activations_.pop_front();
        lock.unlock();
        if (name == L"#32770") {
            Answer(window, IDNO);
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
    try {
        RunDesktop(options);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the desktop program failed: " << error.what();
    }
    UnhookWindowsHookEx(activationHook);
    activationHook = nullptr;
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
            Answer(window, IDNO);
        }
    }
    return CallNextHookEx(activationHook, code, wParam, lParam);
}

void DesktopDriver::Command(UINT command) {
    PostMessageW(main_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool DesktopDriver::Settle() {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PostMessageW(main_, settleMessage, reinterpret_cast<WPARAM>(event), 0);
    const HANDLE waits[] = {event, ended_};
    const DWORD waited = WaitForMultipleObjects(2, waits, FALSE, programTimeoutMs);
    CloseHandle(event);
    EXPECT_NE(waited, DWORD(WAIT_TIMEOUT)) << "the desktop program did not settle";
    return waited == WAIT_OBJECT_0;
}

HWND DesktopDriver::WaitForWindow(const std::wstring& className) {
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
    EXPECT_TRUE(got && found != nullptr)
        << "no window of class " << std::string(className.begin(), className.end()) << " appeared";
    return found;
}

void DesktopDriver::OnActivation(const std::wstring& className, std::function<void(HWND)> action) {
    std::lock_guard lock(mutex_);
    actionClass_ = className;
    action_ = std::move(action);
}

void DesktopDriver::PressKeys(std::initializer_list<WORD> keys, bool control, HWND front) {
    SetForegroundWindow(front != nullptr ? front : main_);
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
    Send(inputs);
}

void DesktopDriver::TypeText(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (const wchar_t c : text) {
        const WORD key = c == L'.' ? WORD(VK_OEM_PERIOD) : WORD(c);
        inputs.push_back(Key(key, false));
        inputs.push_back(Key(key, true));
    }
    Send(inputs);
}

void DesktopDriver::DragOverPixels(int32_t fromColumn, int32_t fromRow, int32_t toColumn,
                                   int32_t toRow) {
    SetForegroundWindow(main_);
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
    Send({MouseAt(from, 0), MouseAt(from, MOUSEEVENTF_LEFTDOWN), MouseAt(middle, 0), MouseAt(to, 0),
          MouseAt(to, MOUSEEVENTF_LEFTUP)});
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
