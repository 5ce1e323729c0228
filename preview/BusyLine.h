// The busy line: a short line inside the zoom percentage text that blinks while the preview
// fetches or filters, drawn straight onto the control from inside the work.
#pragma once

#include <windows.h>

// The dialog's zoom percentage text; set when the dialog opens, null when there is none.
extern HWND zoomTextControl;

void DrawBusyLine(COLORREF colour);

// Erase true, or a line already shown: the line goes off; otherwise it comes on.
void ToggleBusyLine(bool erase);
