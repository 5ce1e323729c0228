// The preview control: the window of class "Preview" inside the parameter dialog.
#pragma once

#include <windows.h>

// The dialog's zoom percentage text, fetched when the dialog opens.
extern HWND zoomTextControl;

extern "C" LRESULT CALLBACK PreviewWndProc(HWND control, UINT message, WPARAM wParam,
                                           LPARAM lParam);

// Frames the image area of the control on the dialog in black and keeps the frame in
// previewState.imageFrame.
void DrawImageFrame(HWND control);
