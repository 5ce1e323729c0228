// The second half of a preview update: the part of the view inside the filter area asked of the
// host at full resolution, smoothed by the engine and copied into the preview at the current
// zoom, mixed through the selection mask where the host applies it.
#pragma once

#include <cstdint>

#include <windows.h>

// Filters filterInView; previewStepDone, previewStepFailed, previewStepCancelled, or
// previewStepInterrupted when input for the dialog stopped the engine.
int16_t FilterPreview(HWND dialog);

// Ends the preview's filter request: the run record leaves the dialog mode and the host's
// destination (and applied mask) rectangles are put back.
void RestorePreviewRequest();
