// The preview control's window: paint runs the update, the hand cursor over it, and a press
// drags the view until the button is let go.
#pragma once

#include <windows.h>

extern "C" LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Follows the mouse while the pressed button is held, showing the unfiltered source at each
// new position, then asks for a full update.
void PanPreview(HWND control);
