// The zoom buttons' actions on the preview, and the fast zoom-in that enlarges a finished
// preview in memory.
#pragma once

#include <windows.h>

#include "pixels/PreviewGeometry.h"

void ZoomIn(HWND dialog);
void ZoomOut(HWND dialog);

// Right after ZoomIn raised M by one: the buffers still hold the finished preview of the old
// view at M - 1; true when the enlarged new view is ready in them.
bool ReplicateForZoomIn(const PreviewRect& oldView);
