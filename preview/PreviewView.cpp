/*
 * Writes the view fields of the shared preview state, taking the image size from the current host
 * record and leaving the arithmetic to the geometry functions. ComputeViewPixels measures
 * viewRect, so it has to run after CentreView.
 */
#include "preview/PreviewView.h"

#include "contract/HostRecord.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

void CentreView(int32_t centreX, int32_t centreY, int32_t width, int32_t height) {
    const HostFilterRecord* record = FilterRecordOf(currentGlobals);
    previewState.viewRect = CentredView(centreX, centreY, width, height, record->imageWidth,
                                        record->imageHeight, previewState.reduction);
}

void ComputeViewPixels(ViewScaling scaling) {
    PreviewState& state = previewState;
    const ViewPixelSize size =
        ViewPixelsOf(state.viewRect, scaling, state.magnification, state.reduction);
    state.viewPixelWidth = size.width;
    state.viewPixelHeight = size.height;
    // The old row length is kept before the next line replaces it, because the fast zoom-in still
    // reads the buffers with it. A second call in a row would lose it.
    state.previousRowBytes = state.viewRowBytes;
    state.viewRowBytes = ViewRowBytes(state.previewPlanes, size.width);
}

void ComputeZoomLimits() {
    const HostFilterRecord* record = FilterRecordOf(currentGlobals);
    previewState.maxMagnification = largestMagnification;
    previewState.maxReduction =
        MaxReductionFor(record->imageWidth, record->imageHeight, previewState.previewWidth,
                        previewState.previewHeight);
}
