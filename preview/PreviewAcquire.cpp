/*
 * Fills the preview's buffers with unfiltered pixels obtained from the host. A request is made by
 * writing planes, rectangles and sampling step into the host's record and calling its
 * advanceStateProc; the pixels are then read through the same record. Up to 100% one sampled
 * request covers the view, above that each image row is requested and expanded on its own. The
 * plane range must be set before the row stride is worked out. Each answer passes through
 * HandlePreviewAnswer, which turns it into a step result and notes failures in previewState.
 */
#include "preview/PreviewAcquire.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "pixels/PreviewPlaneRanges.h"
#include "pixels/SourceCopies.h"
#include "preview/PreviewPlaneTargets.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"
#include "ui/BusyLine.h"
#include "ui/DialogItems.h"

namespace {

constexpr int16_t edgePadding = -2;
constexpr int32_t fullSampleStep = 65536;
constexpr int32_t busyLineTicks = 10;

HostFilterRecord* Record() {
    return FilterRecordOf(currentGlobals);
}

// Reads the range SelectPreviewPlanes left in the record, so it must run after it. Planes 0 to 5
// make 6 bytes per pixel.
int16_t PixelBytesOfSource(const HostFilterRecord* record) {
    return PixelBytesOf(PlaneRange{record->sourceFirstPlane, record->sourceLastPlane});
}

// The call inside goes to the overload from SourceCopies.h, which takes its sizes from the view in
// preview pixels and not from the requested rectangle.
void CopySampledView() {
    const HostFilterRecord* record = Record();
    const int16_t pixelBytes = PixelBytesOfSource(record);
    const PlaneTargetList planes = SourcePlaneTargets(record, pixelBytes);
    CopySampledView(DeliveredPixels{record->sourcePixels, record->sourceRowStride, pixelBytes},
                    PreviewBuffersWith(planes), previewState.viewPixelHeight,
                    previewState.viewPixelWidth);
}

} // namespace

// Source and destination ranges are worked out separately, since each has its own layer counts.
// Three colour planes, one transparency and two masks give 0 to 5; with a floating selection the
// range stays 0 to 2.
void SelectPreviewPlanes() {
    HostFilterRecord* record = Record();
    const bool floating = record->selectionFloating != 0;
    const PlaneRange source =
        PreviewPlaneRange(previewState.previewPlanes, floating,
                          {record->layerPlaneCount, record->transparencyPlaneCount,
                           record->layerMaskCount, record->invertedLayerMaskCount});
    const PlaneRange dest =
        PreviewPlaneRange(previewState.previewPlanes, floating,
                          {record->destLayerPlaneCount, record->destTransparencyPlaneCount,
                           record->destLayerMaskCount, record->destInvertedLayerMaskCount});
    record->sourceFirstPlane = source.first;
    record->sourceLastPlane = source.last;
    record->destFirstPlane = dest.first;
    record->destLastPlane = dest.last;
}

// The raw answer is stored even when it is 0, which clears an earlier error. Anything but done
// tells the fetch to stop before it touches the delivered pixels.
int16_t HandlePreviewAnswer(HWND dialog, int16_t answer) {
    currentGlobals->result = answer;
    switch (answer) {
    case 0:
        return previewStepDone;
    case userCancelledError:
        SendDlgItemMessageA(dialog, cancelItem, WM_COMMAND, 0, 0);
        return previewStepCancelled;
    case outOfMemoryError:
        previewState.previewMemoryShort = true;
        return previewStepFailed;
    default:
        previewState.previewHostFailed = true;
        return previewStepFailed;
    }
}

int16_t FetchSampledView(HWND dialog) {
    HostFilterRecord* record = Record();
    const PreviewState& state = previewState;
    const int32_t r = state.reduction;
    record->sourcePadding = edgePadding;
    record->destPadding = edgePadding;
    record->maskPadding = edgePadding;
    SelectPreviewPlanes();
    // The rectangle is given in reduced coordinates, with the start rounded down and the end up.
    // Columns 100 to 598 at 3 become 33 to 200: 167 columns for 166 preview pixels, so the row
    // stride must come from this rectangle.
    record->sourceRect.top = int16_t(state.viewRect.top / r);
    record->sourceRect.left = int16_t(state.viewRect.left / r);
    record->sourceRect.bottom = int16_t((state.viewRect.bottom + r - 1) / r);
    record->sourceRect.right = int16_t((state.viewRect.right + r - 1) / r);
    record->sourceRowStride =
        (int32_t(record->sourceRect.right) - record->sourceRect.left) * PixelBytesOfSource(record);
    // One source pixel is 65536, so reduction 2 asks for 131072.
    record->sourceSampleStep = r * fullSampleStep;
    const int16_t step = HandlePreviewAnswer(dialog, record->advanceStateProc());
    if (step != previewStepDone) {
        return step;
    }
    CopySampledView();
    return previewStepDone;
}

int16_t FetchMagnifiedView(HWND dialog) {
    HostFilterRecord* record = Record();
    const PreviewState& state = previewState;
    SelectPreviewPlanes();
    const int16_t pixelBytes = PixelBytesOfSource(record);
    record->sourceRect.left = int16_t(state.viewRect.left);
    record->sourceRect.right = int16_t(state.viewRect.right);
    record->sourceRowStride =
        (int32_t(record->sourceRect.right) - record->sourceRect.left) * pixelBytes;
    // Top and bottom are equal, so the destination rectangle is empty.
    record->destRect = HostRect{record->filterRect.top, record->filterRect.left,
                                record->filterRect.top, record->filterRect.right};
    record->sourceSampleStep = fullSampleStep;

    const PlaneTargetList planes = SourcePlaneTargets(record, pixelBytes);
    const PreviewBuffers preview = PreviewBuffersWith(planes);
    const int32_t pixels = state.viewRect.right - state.viewRect.left;
    int32_t nextBlink = 0;
    // y is the row in the image, k the row in the view, which lands in the preview as a band of
    // magnification rows. Leaving early keeps the bands already written.
    for (int32_t y = state.viewRect.top, k = 0; y < state.viewRect.bottom; ++y, ++k) {
        // With nextBlink at 0 the line toggles on the first row, then once more than ten ticks
        // have passed.
        if (TickCount() > nextBlink) {
            nextBlink = TickCount() + busyLineTicks;
            ToggleBusyLine(false);
        }
        record->sourceRect.top = int16_t(y);
        record->sourceRect.bottom = int16_t(y + state.reduction);
        const int16_t step = HandlePreviewAnswer(dialog, record->advanceStateProc());
        if (step != previewStepDone) {
            return step;
        }
        ExpandViewRow(record->sourcePixels, pixelBytes, preview, k, pixels, state.magnification);
    }
    return previewStepDone;
}

int16_t AcquirePreviewSource(HWND dialog) {
    // 100% counts as sampled with a step of one pixel, whichever side the zoom came from.
    return previewState.magnification < 2 ? FetchSampledView(dialog) : FetchMagnifiedView(dialog);
}
