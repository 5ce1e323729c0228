// The driver of the preview: set-up on the first paint of a dialog, then fetch, show, filter
// and show again whenever the view is stale; the display through the host's callback.
#pragma once

#include <windows.h>

// False when the update was given up because input waits for the dialog: `needsUpdate` stays
// set and the caller leaves the control invalid, so the update starts again once the input is
// handled and the dialog is idle.
bool UpdatePreview(HWND dialog);

// Hands the image buffer and its planes to the host's display callback, centred in the control
// and framed.
void DisplayPreview(HWND control);
