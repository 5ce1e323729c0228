// The driver of the preview: set-up on the first paint of a dialog, then fetch, show, filter
// and show again whenever the view is stale; the display through the host's callback.
#pragma once

#include <windows.h>

void UpdatePreview(HWND dialog);

// Hands the image buffer and its planes to the host's display callback, centred in the control
// and framed.
void DisplayPreview(HWND control);
