/*
 * Moves the preview one zoom level in or out and, where it can, makes the larger view from the
 * pixels already in the buffers. Both buttons ask the step functions for the new level, and MoveTo
 * stores it, marks the view stale and recomputes the view around its old centre. ZoomIn then tries
 * ReplicateForZoomIn, which copies each buffer aside and enlarges it back in place. Only if that
 * succeeds is needsUpdate cleared; otherwise the next update does the work.
 */
#include "preview/PreviewZoom.h"

#include <cstring>

#include "contract/HostRecord.h"
#include "pixels/ZoomReplication.h"
#include "pixels/ZoomSteps.h"
#include "preview/KeptSource.h"
#include "preview/PreviewUpdate.h"
#include "preview/PreviewView.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"

namespace {

ZoomArea AreaOfImage() {
    const HostFilterRecord* record = FilterRecordOf(currentGlobals);
    return ZoomArea{previewState.previewWidth, previewState.previewHeight, record->imageWidth,
                    record->imageHeight};
}

// Disables the pressed button at its limit and hands the focus to the other one.
void StopAtLimit(HWND dialog, int pressed, int other) {
    EnableWindow(GetDlgItem(dialog, pressed), FALSE);
    // A disabled window gets no keyboard input, so the focus must not stay on the button just
    // switched off.
    SetFocus(GetDlgItem(dialog, other));
}

// Applies a step that moved: the new level, its text, the other button enabled, the new view.
void MoveTo(HWND dialog, const ZoomStep& step, int other) {
    PreviewState& state = previewState;
    // The level is stored first, because CentreView reads the reduction and ComputeViewPixels
    // reads both values from the state.
    state.magnification = step.level.magnification;
    state.reduction = step.level.reduction;
    char text[zoomTextSize];
    FormatZoomText(step.level, text);
    SetDlgItemTextA(dialog, zoomLevelTextItem, text);
    EnableWindow(GetDlgItem(dialog, other), TRUE);
    state.needsUpdate = true;
    ReleaseKeptSource(); // the copy belongs to the view being left
    CentreView(CentreOf(state.viewRect.left, state.viewRect.right),
               CentreOf(state.viewRect.top, state.viewRect.bottom), step.width, step.height);
    // This call also moves the old row length to previousRowBytes, which ReplicateForZoomIn needs
    // right afterwards.
    ComputeViewPixels(step.scaling);
}

// Enlarges one plane set's planes; false when a present set has no copy to enlarge from.
bool ReplicatePlanes(uint8_t** planes, uint8_t** copies, int16_t entries,
                     const ReplicationOrigin& origin) {
    const PreviewState& state = previewState;
    // A null array means the image has no such plane set, which counts as success.
    if (planes == nullptr) {
        return true;
    }
    for (int16_t i = 0; i < entries; ++i) {
        if (copies == nullptr || planes[i] == nullptr || copies[i] == nullptr) {
            return false;
        }
        // The enlarged pixels go back into the buffer they come from, so the old ones are read
        // from a copy.
        std::memcpy(copies[i], planes[i], size_t(state.planeBufferSize));
        // These buffers hold one plane each, so the old row length is divided by the plane count:
        // 600 bytes for 3 planes gives rows of 200.
        EnlargeOneStep(copies[i], state.previousRowBytes / state.previewPlanes, origin, planes[i],
                       state.viewPixelWidth, 1, state.viewPixelWidth, state.viewPixelHeight,
                       state.magnification);
    }
    return true;
}

} // namespace

bool ReplicateForZoomIn(const PreviewRect& oldView) {
    PreviewState& state = previewState;
    // A plane set that is present but has no copy rules out the fast path before any buffer is
    // changed.
    if ((state.transparencyOk && !state.transparencyCopyOk) ||
        (state.layerMasksOk && !state.layerMaskCopiesOk) ||
        (state.invertedMasksOk && !state.invertedMaskCopiesOk) || state.imageBuffer == nullptr ||
        state.imageCopy == nullptr) {
        return false;
    }
    // The magnification is already the new one while the buffers hold the level below: at 3 now,
    // the pixels to read are at 2.
    const ReplicationOrigin origin =
        ReplicationOriginOf(oldView, state.viewRect, state.magnification - 1, state.shownPixelWidth,
                            state.shownPixelHeight);
    if (!origin.covered) {
        return false;
    }
    std::memcpy(state.imageCopy, state.imageBuffer, size_t(state.imageBufferSize));
    EnlargeOneStep(state.imageCopy, state.previousRowBytes, origin, state.imageBuffer,
                   state.viewRowBytes, state.previewPlanes, state.viewPixelWidth,
                   state.viewPixelHeight, state.magnification);
    // From here on a false return comes after the image buffer was rewritten. The caller must then
    // keep needsUpdate set, as ZoomIn does, so that the mixed buffers are not taken for a finished
    // preview.
    if (state.transparencyBuffer != nullptr) {
        uint8_t* planes[1] = {state.transparencyBuffer};
        uint8_t* copies[1] = {state.transparencyCopy};
        if (!ReplicatePlanes(planes, copies, 1, origin)) {
            return false;
        }
    }
    return ReplicatePlanes(state.layerMaskBuffers, state.layerMaskCopies,
                           state.layerMaskBufferCount, origin) &&
           ReplicatePlanes(state.invertedMaskBuffers, state.invertedMaskCopies,
                           state.invertedMaskBufferCount, origin);
}

void ZoomIn(HWND dialog) {
    PreviewState& state = previewState;
    if (!state.previewEnabled) {
        return;
    }
    const ZoomStep step = ZoomInStep({state.magnification, state.reduction},
                                     {state.maxMagnification, state.maxReduction}, AreaOfImage());
    if (!step.moved) {
        StopAtLimit(dialog, zoomInItem, zoomOutItem);
        return;
    }
    if (step.reachedLimit) {
        StopAtLimit(dialog, zoomInItem, zoomOutItem);
    }
    // A preview that was already stale, or one whose update waits, is not worth enlarging.
    const bool finished = !state.needsUpdate && !state.updateDeferred;
    // Like the flag above, the old view has to be read before MoveTo, which sets needsUpdate and
    // replaces viewRect.
    const PreviewRect oldView = state.viewRect;
    MoveTo(dialog, step, zoomOutItem);
    // The buffers must hold the level just left. Going from 2 to 3, state.magnification is already
    // 3, so computedMagnification has to be 2, with no reduction. The replication stands last
    // because it changes the buffers.
    if (step.scaling == viewScalingMagnify && finished && state.imageCopyOk &&
        state.computedMagnification == state.magnification - 1 && state.computedReduction == 1 &&
        ReplicateForZoomIn(oldView)) {
        state.needsUpdate = false;
    }
}

// There is no fast path in this direction: MoveTo leaves needsUpdate set, and the next update
// fetches the smaller view.
void ZoomOut(HWND dialog) {
    PreviewState& state = previewState;
    if (!state.previewEnabled) {
        return;
    }
    const ZoomStep step = ZoomOutStep({state.magnification, state.reduction},
                                      {state.maxMagnification, state.maxReduction}, AreaOfImage());
    if (!step.moved) {
        StopAtLimit(dialog, zoomOutItem, zoomInItem);
        return;
    }
    if (step.reachedLimit) {
        StopAtLimit(dialog, zoomOutItem, zoomInItem);
    }
    MoveTo(dialog, step, zoomInItem);
}
