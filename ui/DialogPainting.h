// Painting shared by the dialogs and the preview, and the background brush of the 9x family (kept
// in the dialog's session).
#pragma once

#include <windows.h>

// Deletes the brush if there is one; then, unless releasing, creates a new one of the button
// face colour on the 9x family and of the window colour elsewhere.
void UpdateBackgroundBrush(bool release);

// Fills the window's whole client area with the colour, which also becomes the device context's
// background colour.
void FillBackground(HWND window, HDC dc, COLORREF colour);

// The 9x family's answer to WM_CTLCOLORBTN and WM_CTLCOLORSTATIC: transparent text on the button
// face colour, painted with backgroundBrush; elsewhere 0 (the system's defaults).
INT_PTR ControlColours(HDC dc);

// The 9x family's answer to WM_ERASEBKGND: the button face colour; elsewhere 0.
INT_PTR EraseWithButtonFace(HWND window, HDC dc);
