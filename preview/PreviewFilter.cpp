#include "preview/PreviewFilter.h"

#include "adapter/HostEngineAdapter.h"
#include "contract/HostRecord.h"
#include "contract/Vocabulary.h"
#include "pixels/PreviewPlaneRanges.h"
#include "pixels/ResultCopies.h"
#include "preview/KeptSource.h"
#include "preview/PreviewAcquire.h"
#include "preview/PreviewPlaneTargets.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace {

constexpr int16_t edgePadding = -2;
constexpr int32_t fullSampleStep = 65536;

bool Blending(const HostFilterRecord* record) {
    return record->hasMask != 0 && record->hostAppliesMask != 0;
}

PreviewRect AsPreviewRect(const HostRect& rect) {
    return PreviewRect{rect.top, rect.left, rect.bottom, rect.right};
}

// The host's delivery for the filter request: the mask from the region's top-left when the
// preview mixes through it.
FilterPixels DeliveredPixelsOf(const HostFilterRecord* record) {
    const uint8_t* mask = nullptr;
    if (Blending(record)) {
        const int32_t left = record->destRect.left - record->maskRect.left;
        mask = record->maskPixels +
               ptrdiff_t(record->destRect.top - record->maskRect.top) * record->maskRowStride +
               (left > 0 ? left : 0);
    }
    return FilterPixels{record->sourcePixels,
                        record->sourceRowStride,
                        record->destPixels,
                        record->destRowStride,
                        mask,
                        record->maskRowStride};
}

void CopyFilteredRows(const HostFilterRecord* record, const FilterPixels& pixels,
                      int16_t pixelBytes) {
    const PreviewState& state = previewState;
    const PlaneTargetList planes = ResultPlaneTargets(record, pixelBytes);
    CopyFilteredRegion(DeliveredPixels{pixels.dest, pixels.destRowStride, pixelBytes}, pixels.mask,
                       pixels.maskRowStride, AsPreviewRect(record->destRect), state.viewRect,
                       ZoomLevel{state.magnification, state.reduction}, PreviewBuffersWith(planes));
}

} // namespace

void RestorePreviewRequest() {
    HostFilterRecord* record = FilterRecordOf(currentGlobals);
    currentGlobals->inDialog = false;
    record->destRect = previewState.savedDestRect;
    if (Blending(record)) {
        record->maskRect = previewState.savedMaskRect;
    }
}

int16_t FilterPreview(HWND dialog) {
    HostFilterRecord* record = FilterRecordOf(currentGlobals);
    PreviewState& state = previewState;
    currentGlobals->inDialog = true;
    state.savedDestRect = record->destRect;
    if (record->hasMask != 0) {
        state.savedMaskRect = record->maskRect;
    }
    SelectPreviewPlanes();
    record->sourceFirstPlane = record->destFirstPlane;
    record->sourceLastPlane = record->destLastPlane;
    const int16_t pixelBytes = PixelBytesOf({record->destFirstPlane, record->destLastPlane});
    record->maskSampleStep = fullSampleStep;
    record->sourceSampleStep = fullSampleStep;
    record->sourcePadding = edgePadding;
    record->destPadding = edgePadding;
    record->maskPadding = edgePadding;
    record->destRect =
        HostRect{int16_t(state.filterInView.top), int16_t(state.filterInView.left),
                 int16_t(state.filterInView.bottom), int16_t(state.filterInView.right)};
    record->sourceRect = record->destRect;
    if (record->hasMask != 0) {
        record->maskRect = record->sourceRect;
    }

    // While the view stays put a change of a value filters the kept delivery again: the host's
    // request cannot be stopped once made, and what it would deliver is the same.
    const bool kept = KeptSourceServes();
    if (!kept) {
        ReleaseKeptSource();
        const int16_t answer = record->advanceStateProc();
        if (answer != 0) {
            RestorePreviewRequest();
            return HandlePreviewAnswer(dialog, answer);
        }
        KeepSource(record, DeliveredPixelsOf(record));
    }
    const FilterPixels pixels = kept ? KeptPixels() : DeliveredPixelsOf(record);
    currentGlobals->result = 0;
    RunWholeImageOn(currentGlobals, pixels.source, pixels.sourceRowStride, pixels.dest,
                    pixels.destRowStride, int32_t(record->destRect.bottom) - record->destRect.top,
                    int32_t(record->destRect.right) - record->destRect.left);
    if (currentGlobals->result == userCancelledError) {
        // The engine stopped for input: nothing in the buffers has changed.
        RestorePreviewRequest();
        return previewStepInterrupted;
    }
    if (currentGlobals->result != 0) {
        RestorePreviewRequest();
        state.previewMemoryShort = true;
        return previewStepFailed;
    }
    CopyFilteredRows(record, pixels, pixelBytes);
    RestorePreviewRequest();
    return previewStepDone;
}
