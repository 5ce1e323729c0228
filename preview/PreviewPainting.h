// What the preview draws itself: the placeholder message when it is off and the black frame
// around the image on the dialog.
#pragma once

#include <windows.h>

// The string id of the placeholder's first line: short memory, no display callback, no
// advance-state callback, a host failure, in that order; short memory otherwise.
unsigned PlaceholderFirstText();

// Three centred lines saying why the preview is off; nothing while it is on.
void PaintPlaceholder(HWND control);

// The one-pixel black frame around the image area of the current view, on the dialog's device
// context; remembered in imageFrame.
void DrawImageFrame(HWND control);
// The last frame drawn, in the button-face colour.
void EraseImageFrame(HWND control);
