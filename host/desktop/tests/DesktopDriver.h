// Runs the desktop program in-process on a thread of its own and drives it as a person would:
// menu commands posted to the main window, keys and mouse through SendInput, and the dialogs it
// opens answered from the test's thread. Nothing waits by sleeping: the driver waits on events
// that the window sets once it has handled what was sent (the settle message) and on the
// activation of each new window, which a hook on the program's thread reports.
// Other programs' windows come and go on the same display while a test runs, so input is sent
// only once its target is in front with the focus (or under the point clicked), hooks on the
// program's thread report which input it took, and input that went elsewhere is sent again.
// Every wait is bounded well inside the test's time limit; the first that runs out fails the
// test with what the screen showed, and every later wait gives up at once.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/desktop/DesktopDocument.h"
#include "host/desktop/MainWindow.h"
#include "host/desktop/ViewGeometry.h"
#include "host/program/CommandLine.h"

class DesktopDriver {
public:
    explicit DesktopDriver(GuiOptions options);
    // Closes the window, answering "No" to the question about unsaved changes.
    ~DesktopDriver();
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    HWND Main() const { return main_; }
    bool Running() const; // the program's thread has not ended

    // A menu command, posted as the menu would send it; returns at once.
    void Command(UINT command);
    // Waits until the window has handled everything sent before; false on a time-out (the
    // program is stuck, which fails the test).
    bool Settle();
    void CommandAndSettle(UINT command) {
        Command(command);
        Settle();
    }

    // The next window of the class activated since the last such wait (or since the start);
    // null after a time-out.
    HWND WaitForWindow(const std::wstring& className);
    HWND WaitForDialog() { return WaitForWindow(L"#32770"); }
    // Runs on the program's thread, inside the activation of each new window of the class,
    // before the window gets its first input; replaces the one set before.
    void OnActivation(const std::wstring& className, std::function<void(HWND)> action);

    // Keys pressed and released in order, with Control held when asked, to the window brought
    // to the front first (the main window when none is named); returns once the program's
    // thread has taken every key.
    void PressKeys(std::initializer_list<WORD> keys, bool control = false, HWND front = nullptr);
    // Digits and points typed into the window with the focus in `front`.
    void TypeText(const std::wstring& text, HWND front);
    // A left-button drag from one image pixel to another, at the pixels' centres.
    void DragOverPixels(int32_t fromColumn, int32_t fromRow, int32_t toColumn, int32_t toRow);
    // A left click at a point of a window of the program, made once the point shows it.
    void Click(HWND target, POINT screen);
    // A left click at a point of the screen, sent at once: for the program's own thread, which
    // cannot wait for itself.
    static void ClickAt(POINT screen);

    // What the window shows; read only after Settle().
    const DesktopDocument& Document() const { return DocumentOfWindow(main_); }
    ViewMapping Mapping() const { return ViewMappingOfWindow(main_); }
    std::wstring Title() const;
    // The status bar's parts: 0 size and mode, 1 zoom, 2 selection, 3 the last message.
    std::wstring Status(int part) const;

    // The texts of a message box (or any dialog's static texts), joined by new lines.
    static std::wstring DialogText(HWND dialog);
    // Ends a dialog as its button with that id would.
    static void Answer(HWND dialog, int button);
    // Fills the file name of the system's Open or Save As dialog and confirms it.
    static void ChooseFile(HWND dialog, const std::wstring& path);

    // What the screen shows, for failure messages: the window in front, the focus, and the
    // program's windows.
    std::wstring Seen() const;

private:
    // Input that the program's thread took from its queue, as its hooks saw it.
    struct Taken {
        UINT message = 0; // WM_KEYDOWN or WM_KEYUP for keys, the mouse message otherwise
        WORD key = 0;
        HWND window = nullptr;
    };

    void ThreadMain(GuiOptions options);
    static LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Waits, bounded, until `ready` holds; `again` runs between looks. False (and the test
    // failed with `what` and what was seen) on a time-out.
    bool WaitUntil(const char* what, const std::function<bool()>& ready,
                   const std::function<void()>& again = {});
    // Brings `front` forward until it is the foreground window, visible and enabled, with the
    // focus in it.
    bool BringForward(HWND front);
    // Sends the input until the program's thread has taken the one event of it that `counts`
    // picks; sends again, up to a few times, only when the input reached neither the program's
    // hooks nor its queue (it went to another program's window). `ready` must hold before each
    // sending.
    bool Deliver(const char* what, const std::vector<INPUT>& inputs,
                 const std::function<bool(const Taken&)>& counts,
                 const std::function<bool()>& ready);
    bool DeliverKeys(const char* what, const std::vector<INPUT>& keys, HWND front);
    // Waits until a window of the program is in front (with the focus in one of its windows
    // when asked), bringing its last active one forward.
    bool ProgramInFront(bool withFocus);
    // Whether the program's thread sees the key down.
    bool KeyDownInProgram(WORD key) const;
    size_t TakenCount() const;
    // Whether input of the kinds in `queueBits` waits in the program's queue, asked on its thread.
    bool InputWaiting(UINT queueBits) const;
    bool Failed(const std::string& what);

    HWND probe_ = nullptr; // a message-only window of the program's thread
    bool stuck_ = false;   // a wait ran out: later waits give up at once
    std::vector<Taken> taken_;

    std::thread thread_;
    HWND main_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE ended_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable activated_;
    std::deque<std::pair<HWND, std::wstring>> activations_;
    std::wstring actionClass_;
    std::function<void(HWND)> action_;
    bool answerQuestionsWithNo_ = false;
    bool programEnded_ = false;
};

// How long a driver waits for one step of the program before it counts as stuck: well inside
// the time limit of a test, with room for a machine many times busier than usual.
constexpr DWORD programTimeoutMs = 20000;
