// The about box: the filter's name, version and a line on what it does, closed by a click or
// any command.
#pragma once

#include <windows.h>

struct FilterGlobals;

// Shows the box owned by the host's main window; the modal call's result, which the about step
// ignores (0 when no template could be built).
INT_PTR ShowAboutBox(FilterGlobals* globals);

extern "C" INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
