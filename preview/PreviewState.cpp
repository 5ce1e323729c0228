/*
 * Holds the one preview record shared by the module and prepares it for each dialog;
 * previewEnabled is set at load and not touched again here, so a preview that was switched off
 * stays off in the next dialog.
 */
#include "preview/PreviewState.h"

namespace {

PreviewState LoadTimeState() {
    PreviewState state{};
    state.previewEnabled = true;
    return state;
}

} // namespace

PreviewState previewState = LoadTimeState();

void StartPreviewState(int32_t controlWidth, int32_t controlHeight) {
    previewState.previewWidth = static_cast<int16_t>(controlWidth - 2);
    previewState.previewHeight = static_cast<int16_t>(controlHeight - 2);
    previewState.viewPixelWidth = previewState.previewWidth;
    previewState.viewPixelHeight = previewState.previewHeight;
    previewState.setupPending = true;
    previewState.setupOk = true;
    previewState.needsUpdate = true;
    // The pointers are overwritten without freeing, so an earlier dialog's buffers must already
    // have been released.
    previewState.imageBuffer = nullptr;
    previewState.imageCopy = nullptr;
    previewState.transparencyBuffer = nullptr;
    previewState.transparencyCopy = nullptr;
    previewState.layerMaskBuffers = nullptr;
    previewState.layerMaskCopies = nullptr;
    previewState.invertedMaskBuffers = nullptr;
    previewState.invertedMaskCopies = nullptr;
    previewState.panning = false;
}
