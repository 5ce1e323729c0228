// The zoom buttons' actions on the preview's view.
#pragma once

#include <windows.h>

// One zoom level nearer (ZoomIn, the "+" button) or farther (ZoomOut, the "-" button); the
// dialog invalidates the preview control afterwards so the next paint shows the new view.
void ZoomIn(HWND dialog);
void ZoomOut(HWND dialog);
