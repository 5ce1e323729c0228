// Runs the desktop program in-process on a thread of its own and drives it as a person would:
// menu commands posted to the main window, keys and mouse through SendInput, and the dialogs it
// opens answered from the test's thread. Nothing waits by sleeping: the driver waits on events
// that the window sets once it has handled what was sent (the settle message) and on the
// activation of each new window, which a hook on the program's thread reports.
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
    // to the front first (the main window when none is named).
    void PressKeys(std::initializer_list<WORD> keys, bool control = false, HWND front = nullptr);
    // Digits and points typed into the focused window.
    static void TypeText(const std::wstring& text);
    // A left-button drag from one image pixel to another, at the pixels' centres.
    void DragOverPixels(int32_t fromColumn, int32_t fromRow, int32_t toColumn, int32_t toRow);
    // A left click at a point of the screen.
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

private:
    void ThreadMain(GuiOptions options);
    static LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam);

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

// How long a driver waits for the program before it counts as stuck.
constexpr DWORD programTimeoutMs = 120000;
