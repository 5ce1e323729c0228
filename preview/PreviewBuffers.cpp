/*
 * Allocates and frees the pixel buffers behind the preview, all held in the shared previewState.
 * Only the main image buffer is essential: another block that cannot be had lowers its
 * availability flag and set-up goes on. Layer planes are sized from the host record's counts, and
 * the release walks the arrays by the entry counts stored with them, so those counts must not
 * change in between.
 */
#include "preview/PreviewBuffers.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "pixels/PreviewPlaneRanges.h"
#include "preview/KeptSource.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace {

void Release(uint8_t*& block) {
    if (block != nullptr) {
        FreePointer(block);
        block = nullptr;
    }
}

// `entries` must be the count the array was made with. Null entries left by a partly failed
// allocation are skipped, and the array goes last because the planes are read from it.
void ReleaseArray(uint8_t**& planes, int16_t entries) {
    if (planes == nullptr) {
        return;
    }
    for (int16_t i = 0; i < entries; ++i) {
        Release(planes[i]);
    }
    FreePointer(planes);
    planes = nullptr;
}

// An array of `entries` planes, all null at first, then filled in index order up to the first
// failure. Clears `ok` when the array or any plane cannot be had.
uint8_t** AllocatePlaneArray(int16_t entries, int32_t planeBytes, bool& ok) {
    uint8_t** planes =
        static_cast<uint8_t**>(AllocPointer(int32_t(sizeof(uint8_t*)) * int32_t(entries)));
    if (planes == nullptr) {
        ok = false;
        return nullptr;
    }
    // Nulling every entry before the first plane is requested means an array cut short, say at the
    // second of 4 planes, can still be released as usual.
    for (int16_t i = 0; i < entries; ++i) {
        planes[i] = nullptr;
    }
    for (int16_t i = 0; i < entries; ++i) {
        planes[i] = static_cast<uint8_t*>(AllocPointer(planeBytes));
        if (planes[i] == nullptr) {
            ok = false;
            break;
        }
    }
    return planes;
}

} // namespace

bool AllocatePreviewBuffers() {
    PreviewState& state = previewState;
    const HostFilterRecord* record = FilterRecordOf(currentGlobals);
    state.imageBufferSize =
        PreviewImageBufferSize(state.previewWidth, state.previewHeight, state.previewPlanes);
    // One byte per pixel for a layer plane: an interleaved buffer of 30000 bytes with 3 planes
    // gives 10000. Zero planes gives 0 instead of a division by zero.
    state.planeBufferSize =
        state.previewPlanes > 0 ? state.imageBufferSize / state.previewPlanes : 0;

    state.imageBuffer = static_cast<uint8_t*>(AllocPointer(state.imageBufferSize));
    if (state.imageBuffer == nullptr) {
        return false;
    }
    state.imageCopy = static_cast<uint8_t*>(AllocPointer(state.imageBufferSize));
    if (state.imageCopy == nullptr) {
        state.imageCopyOk = false;
    }

    // Zeroed before the early return, so counts from an earlier dialog do not outlive their
    // arrays.
    state.layerMaskBufferCount = 0;
    state.invertedMaskBufferCount = 0;
    const LayerPlaneCounts layer{record->layerPlaneCount, record->transparencyPlaneCount,
                                 record->layerMaskCount, record->invertedLayerMaskCount};
    if (!CarriesLayerPlanes(record->selectionFloating != 0, layer)) {
        return true;
    }
    if (layer.transparencyPlanes != 0) {
        state.transparencyBuffer = static_cast<uint8_t*>(AllocPointer(state.planeBufferSize));
        // The flag can only be lowered here: once cleared, it stays cleared even when this
        // allocation succeeds.
        state.transparencyOk = state.transparencyOk && state.transparencyBuffer != nullptr;
        state.transparencyCopy = static_cast<uint8_t*>(AllocPointer(state.planeBufferSize));
        state.transparencyCopyOk = state.transparencyCopyOk && state.transparencyCopy != nullptr;
    }
    if (layer.layerMasks > 0) {
        state.layerMaskBufferCount = layer.layerMasks;
        state.layerMaskBuffers =
            AllocatePlaneArray(layer.layerMasks, state.planeBufferSize, state.layerMasksOk);
        state.layerMaskCopies =
            AllocatePlaneArray(layer.layerMasks, state.planeBufferSize, state.layerMaskCopiesOk);
    }
    if (layer.invertedLayerMasks > 0) {
        state.invertedMaskBufferCount = layer.invertedLayerMasks;
        state.invertedMaskBuffers = AllocatePlaneArray(
            layer.invertedLayerMasks, state.planeBufferSize, state.invertedMasksOk);
        state.invertedMaskCopies = AllocatePlaneArray(
            layer.invertedLayerMasks, state.planeBufferSize, state.invertedMaskCopiesOk);
    }
    return true;
}

void ReleasePreviewBuffers() {
    PreviewState& state = previewState;
    ReleaseKeptSource();
    Release(state.imageBuffer);
    Release(state.imageCopy);
    Release(state.transparencyBuffer);
    Release(state.transparencyCopy);
    ReleaseArray(state.layerMaskBuffers, state.layerMaskBufferCount);
    ReleaseArray(state.layerMaskCopies, state.layerMaskBufferCount);
    ReleaseArray(state.invertedMaskBuffers, state.invertedMaskBufferCount);
    ReleaseArray(state.invertedMaskCopies, state.invertedMaskBufferCount);
}
