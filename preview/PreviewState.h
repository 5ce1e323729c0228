// The module-wide record of the live preview.
#pragma once

#include <cstdint>

// Left, top, right, bottom: the frame drawn around the image, in the dialog's client coordinates.
struct PreviewFrame {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct PreviewState {
    // Availability: true at load, and once cleared they stay cleared while the module is loaded.
    bool previewEnabled;

    // Status: false at load.
    bool previewMemoryShort; // memory was short for the preview; selects the placeholder text
    bool setupPending;       // sizes, buffers and the first view are still to be set up
    bool setupOk;            // set-up may go on
    bool needsUpdate;        // fetch and filter again before showing
    bool panning;            // a drag of the preview is in progress
    bool updateDeferred;     // cleared whenever an update completes

    // Geometry.
    int16_t previewPlanes; // interleaved bytes per preview pixel
    int16_t previewWidth;  // the control's size less its one-pixel frame on each side
    int16_t previewHeight;
    int16_t viewPixelWidth; // the view's size in preview pixels
    int16_t viewPixelHeight;
    PreviewFrame imageFrame; // the frame last drawn

    // Buffers, from the utility library's AllocPointer; null when absent. The mask arrays hold
    // one buffer per plane of the host record's counts at set-up time.
    uint8_t* imageBuffer;
    uint8_t* imageCopy;
    uint8_t* transparencyBuffer;
    uint8_t* transparencyCopy;
    uint8_t** layerMaskBuffers;
    uint8_t** layerMaskCopies;
    uint8_t** invertedMaskBuffers;
    uint8_t** invertedMaskCopies;
    int16_t layerMaskBufferCount;    // entries of layerMaskBuffers and layerMaskCopies
    int16_t invertedMaskBufferCount; // entries of invertedMaskBuffers and invertedMaskCopies
};

extern PreviewState previewState;

// What the dialog sets when it opens: the preview area from the control's window size, set-up
// and update pending, no buffers and no drag.
void StartPreviewState(int32_t controlWidth, int32_t controlHeight);
