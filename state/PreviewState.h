// The module-wide record of the live preview: what may run, what happened, where the view is,
// and the buffers that hold it.
#pragma once

#include <cstdint>

#include "contract/HostRecord.h"
#include "pixels/PreviewGeometry.h"

// Left, top, right, bottom in the dialog's client coordinates.
struct PreviewFrame {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The pixels one filter run of the preview reads and writes.
struct FilterPixels {
    uint8_t* source;
    int32_t sourceRowStride;
    uint8_t* dest;
    int32_t destRowStride;
    const uint8_t* mask; // from the region's top-left; null when nothing is mixed through it
    int32_t maskRowStride;
};

// The host's full-resolution delivery for one view, kept while the view stays put and the
// preview makes no other request (the host's buffers stay the module's until then).
struct KeptSource {
    uint8_t* unfiltered;  // the preview's buffers as the fetch left them, the image first; from
                          // the utility library, null when nothing is kept
    PreviewRect viewRect; // the view and zoom it was delivered for
    PreviewRect filterInView;
    int32_t magnification;
    int32_t reduction;
    FilterPixels delivered;
};

struct PreviewState {
    // Availability: true at load, and once cleared they stay cleared while the module is loaded.
    bool previewEnabled;
    bool transparencyOk;
    bool layerMasksOk;
    bool invertedMasksOk;
    bool imageCopyOk;
    bool transparencyCopyOk;
    bool layerMaskCopiesOk;
    bool invertedMaskCopiesOk;

    // Status: false at load.
    bool previewMemoryShort; // memory was short for the preview; selects the placeholder text
    bool previewHostFailed;  // a preview request failed; selects the placeholder text
    bool setupPending;       // sizes, buffers and the first view are still to be set up
    bool setupOk;            // set-up may go on
    bool needsUpdate;        // fetch and filter again before showing
    bool panning;            // a drag is in progress: show the unfiltered source only
    bool updateDeferred;     // cleared by every completed update
    bool busyLineShown;      // the busy line under the zoom text is drawn

    // Geometry.
    int16_t previewPlanes; // interleaved bytes per preview pixel
    int16_t previewWidth;  // the control's size less its one-pixel frame
    int16_t previewHeight;
    PreviewRect viewRect; // image coordinates
    int16_t viewPixelWidth;
    int16_t viewPixelHeight;
    int16_t viewRowBytes;
    int16_t previousRowBytes; // the row stride of what the buffers still hold
    int16_t shownPixelWidth;  // the view's pixel size at the last display
    int16_t shownPixelHeight;
    int32_t magnification;
    int32_t reduction;
    int32_t maxMagnification;
    int32_t maxReduction;
    int32_t computedMagnification; // the zoom of the last completed update
    int32_t computedReduction;
    PreviewRect filterInView;
    PreviewFrame imageFrame;
    HostRect savedDestRect;
    HostRect savedMaskRect;

    // Buffers, from the utility library; null when absent.
    int32_t imageBufferSize;
    int32_t planeBufferSize;
    uint8_t* imageBuffer;
    uint8_t* imageCopy;
    uint8_t* transparencyBuffer;
    uint8_t* transparencyCopy;
    uint8_t** layerMaskBuffers;
    uint8_t** layerMaskCopies;
    uint8_t** invertedMaskBuffers;
    uint8_t** invertedMaskCopies;
    // The entries the plane arrays were made with: no loop reaches past them, whatever counts
    // a later host record gives.
    int16_t layerMaskBufferCount;    // entries of layerMaskBuffers and layerMaskCopies
    int16_t invertedMaskBufferCount; // entries of invertedMaskBuffers and invertedMaskCopies

    KeptSource kept;
};

extern PreviewState previewState;

// The record as the module has it at load.
PreviewState PreviewStateAtLoad();

// What the dialog sets when it opens: the preview area from the control's window size, set-up
// and update pending, no buffers and no drag.
void StartPreviewState(int32_t controlWidth, int32_t controlHeight);
