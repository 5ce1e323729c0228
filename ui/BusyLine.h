// The busy line: a short line inside the zoom percentage text that blinks while the preview
// fetches or filters, drawn straight onto the control from inside the work.
#pragma once

#include <windows.h>

// The line is drawn into the dialog session's zoomTextControl; nothing is drawn without one.

void DrawBusyLine(COLORREF colour);

// Erase true, or a line already shown: the line goes off; otherwise it comes on.
void ToggleBusyLine(bool erase);
