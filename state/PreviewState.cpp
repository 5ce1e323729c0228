/*
 * Defines the preview's global record, its values at load and the reset for a newly opened dialog.
 * The reset leaves the availability flags alone, so a feature once switched off stays off.
 */
#include "state/PreviewState.h"

// At load every availability flag is set and everything else is zero or null.
PreviewState PreviewStateAtLoad() {
    PreviewState state{};
    state.previewEnabled = true;
    state.transparencyOk = true;
    state.layerMasksOk = true;
    state.invertedMasksOk = true;
    state.imageCopyOk = true;
    state.transparencyCopyOk = true;
    state.layerMaskCopiesOk = true;
    state.invertedMaskCopiesOk = true;
    return state;
}

PreviewState previewState = PreviewStateAtLoad();

void StartPreviewState(int32_t controlWidth, int32_t controlHeight) {
    PreviewState& state = previewState;
    // One frame pixel goes on each side: a control 102 wide leaves 100.
    state.previewWidth = int16_t(controlWidth - 2);
    state.previewHeight = int16_t(controlHeight - 2);
    state.viewPixelWidth = state.previewWidth;
    state.viewPixelHeight = state.previewHeight;
    state.setupPending = true;
    state.setupOk = true;
    state.needsUpdate = true;
    state.panning = false;
    // The pointers are only cleared, not freed, so earlier buffers must be released before this
    // call.
    state.imageBuffer = nullptr;
    state.imageCopy = nullptr;
    state.transparencyBuffer = nullptr;
    state.transparencyCopy = nullptr;
    state.layerMaskBuffers = nullptr;
    state.layerMaskCopies = nullptr;
    state.invertedMaskBuffers = nullptr;
    state.invertedMaskCopies = nullptr;
}
