// The small window that shows a filter run's progress beside the main window, with the Cancel
// button that stops it.
#pragma once

#include <windows.h>

#include <string>

// The window's class; registered and unregistered with the desktop's other classes.
extern const wchar_t progressWindowClass[];
bool RegisterProgressWindowClass(HINSTANCE instance);
void UnregisterProgressWindowClass(HINSTANCE instance);

// Shown centred over the owner; the caller destroys it with DestroyWindow.
HWND CreateProgressWindow(HWND owner, const std::wstring& title);
// Band `done` (from 0) of `total` finished.
void ShowProgress(HWND progress, int32_t done, int32_t total);
// True once the Cancel button was pressed or the window was asked to close.
bool ProgressCancelRequested(HWND progress);
