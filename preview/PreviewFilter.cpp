#include "preview/PreviewFilter.h"

#include <cstddef>
#include <cstring>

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

// The host commits whatever its destination holds, and the run after the dialog may fail or be
// cancelled before it writes the destination itself: the preview only looks, so once its pixels
// are copied out, the destination gets back what it was delivered with. That is the source's
// pixels, since the request asks for the same rectangle and planes of both and a filter's
// destination holds the source until the filter writes it.
void PutDestinationBack(const HostFilterRecord* record, const FilterPixels& pixels,
                        int16_t pixelBytes) {
    if (pixels.source == nullptr || pixels.dest == nullptr) {
        return;
    }
    const size_t rowBytes = size_t(record->destRect.right - record->destRect.left) * pixelBytes;
    const uint8_t* source = pixels.source;
    uint8_t* dest = pixels.dest;
    for (int32_t y = record->destRect.top; y < record->destRect.bottom; ++y) {
        std::memcpy(dest, source, rowBytes);
        dest += pixels.destRowStride;
        source += pixels.sourceRowStride;
    }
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
    const int16_t result = currentGlobals->result;
    if (result == 0) {
        CopyFilteredRows(record, pixels, pixelBytes);
    }
    // Also over whatever a stopped or failed run wrote.
    PutDestinationBack(record, pixels, pixelBytes);
    RestorePreviewRequest();
    if (result == userCancelledError) {
        // The engine stopped for input: the preview buffers have not changed.
        return previewStepInterrupted;
    }
    if (result != 0) {
        state.previewMemoryShort = true;
        return previewStepFailed;
    }
    return previewStepDone;
}
