/*
 * Brings the preview up to date in two passes: the unfiltered view is obtained and shown, then the
 * part inside the filter area is filtered and the view shown again. UpdatePreview drives this from
 * the flags in previewState, does the set-up while it is pending, and falls back to the
 * placeholder when a step fails. needsUpdate is cleared only once the work is complete, so a
 * cancelled or interrupted update is done again on a later call. A false result means that input
 * stopped the update.
 */
#include "preview/PreviewUpdate.h"

#include <algorithm>
#include <cstdlib>

#include "adapter/InputWatch.h"
#include "contract/DisplayPixelMap.h"
#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "preview/KeptSource.h"
#include "preview/PreviewAcquire.h"
#include "preview/PreviewBuffers.h"
#include "preview/PreviewFilter.h"
#include "preview/PreviewPainting.h"
#include "preview/PreviewView.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"
#include "ui/DialogPainting.h"

namespace {

HostFilterRecord* Record() {
    return FilterRecordOf(currentGlobals);
}

void SwitchOff(HWND control) {
    // The flag goes first: PaintPlaceholder does nothing while the preview is still enabled.
    previewState.previewEnabled = false;
    ReleasePreviewBuffers();
    PaintPlaceholder(control);
}

bool SetUp(HWND dialog, HWND control) {
    PreviewState& state = previewState;
    const HostFilterRecord* record = Record();
    state.needsUpdate = true;
    state.magnification = 1;
    state.reduction = 1;
    state.panning = false;
    RECT window;
    GetWindowRect(control, &window);
    state.previewWidth = int16_t(window.right - window.left - 2);
    state.previewHeight = int16_t(window.bottom - window.top - 2);
    DrawImageFrame(control);
    if (!AllocatePreviewBuffers()) {
        state.previewEnabled = false;
        // With both flags down, later updates in this dialog go to the placeholder and set-up is
        // not tried again.
        state.setupOk = false;
        PaintPlaceholder(control);
        return false;
    }
    ComputeZoomLimits();
    // A largest reduction of 1 leaves no smaller view to zoom out to.
    if (state.maxReduction == 1) {
        EnableWindow(GetDlgItem(dialog, zoomOutItem), FALSE);
    }
    CentreView(CentreOf(record->filterRect.left, record->filterRect.right),
               CentreOf(record->filterRect.top, record->filterRect.bottom), state.previewWidth,
               state.previewHeight);
    ComputeViewPixels(viewScalingReduce);
    state.computedMagnification = 1;
    state.computedReduction = 1;
    // Counting the first view as already shown keeps the first display from seeing a size change
    // and erasing.
    state.shownPixelWidth = state.viewPixelWidth;
    state.shownPixelHeight = state.viewPixelHeight;
    state.setupPending = false;
    return true;
}

// One array of mask records for a set of planes, or null when it cannot be had (the set is then
// left out of this display).
DisplayMaskRecord* MaskRecords(uint8_t** planes, int16_t entries, int32_t kind,
                               DisplayMaskRecord*& tail, DisplayMaskRecord*& head) {
    if (planes == nullptr || entries <= 0) {
        return nullptr;
    }
    DisplayMaskRecord* records =
        static_cast<DisplayMaskRecord*>(AllocPointer(int32_t(sizeof(DisplayMaskRecord)) * entries));
    if (records == nullptr) {
        return nullptr;
    }
    // Mask planes hold one byte per pixel, so an interleaved row of 600 bytes with 3 planes
    // becomes a mask row of 200.
    const int32_t rowStride =
        previewState.previewPlanes > 0 ? previewState.viewRowBytes / previewState.previewPlanes : 0;
    for (int16_t i = 0; i < entries; ++i) {
        records[i] = DisplayMaskRecord{nullptr, planes[i], rowStride, 1, kind};
        // Each record is linked behind the current tail, which may belong to an earlier set; with
        // an empty list it becomes the head. All records of a set sit in one block, so the caller
        // frees them with a single call.
        if (tail != nullptr) {
            tail->next = &records[i];
        } else {
            head = &records[i];
        }
        tail = &records[i];
    }
    return records;
}

} // namespace

void DisplayPreview(HWND control) {
    PreviewState& state = previewState;
    const HostFilterRecord* record = Record();
    if (record->displayProc == nullptr) {
        state.previewEnabled = false;
        PaintPlaceholder(control);
        return;
    }
    // Size changes smaller than one enlarged pixel are tolerated: at magnification 4 the slack is
    // 3, so going from 200 to 197 erases nothing and from 200 to 196 erases the old frame.
    const int32_t slack = state.magnification - 1;
    if (!state.panning && (std::abs(state.shownPixelHeight - state.viewPixelHeight) > slack ||
                           std::abs(state.shownPixelWidth - state.viewPixelWidth) > slack)) {
        // Must come before DrawImageFrame below, which replaces the remembered frame this call
        // paints over.
        EraseImageFrame(control);
        HDC dc = GetDC(control);
        FillBackground(control, dc, GetSysColor(COLOR_BTNFACE));
        ReleaseDC(control, dc);
    }
    const int16_t offsetY = CentringOffset(state.previewHeight, state.viewPixelHeight);
    const int16_t offsetX = CentringOffset(state.previewWidth, state.viewPixelWidth);

    DisplayPixelMap map{};
    map.version = 1;
    map.bounds = DisplayBounds{0, 0, std::min(state.viewPixelHeight, state.previewHeight),
                               std::min(state.viewPixelWidth, state.previewWidth)};
    map.imageMode = record->imageMode;
    map.rowStride = state.viewRowBytes;
    map.pixelStride = state.previewPlanes;
    map.planeStride = 1;
    map.pixels = state.imageBuffer;

    DisplayMaskRecord* head = nullptr;
    DisplayMaskRecord* tail = nullptr;
    // This record lives on the stack and is linked into the list, so it must stay in scope until
    // the display callback has returned.
    DisplayMaskRecord transparency{};
    if (state.transparencyBuffer != nullptr) {
        transparency =
            DisplayMaskRecord{nullptr, state.transparencyBuffer,
                              state.viewRowBytes / state.previewPlanes, 1, displayMaskKindPlain};
        head = tail = &transparency;
    }
    // A set whose flag is down may contain null planes, so it is left out whole. The chain runs
    // transparency, layer masks, inverted masks.
    DisplayMaskRecord* layerMasks =
        state.layerMasksOk ? MaskRecords(state.layerMaskBuffers, state.layerMaskBufferCount,
                                         displayMaskKindPlain, tail, head)
                           : nullptr;
    DisplayMaskRecord* invertedMasks =
        state.invertedMasksOk
            ? MaskRecords(state.invertedMaskBuffers, state.invertedMaskBufferCount,
                          displayMaskKindInverted, tail, head)
            : nullptr;
    map.maskList = head;

    HDC dc = GetDC(control);
    // The extra 1 steps over the frame line, so the image starts just inside it.
    record->displayProc(&map, &map.bounds, offsetY + 1, offsetX + 1, dc);
    DrawImageFrame(control);
    state.shownPixelWidth = state.viewPixelWidth;
    state.shownPixelHeight = state.viewPixelHeight;
    ReleaseDC(control, dc);
    // The callback reads the list, so the records can be freed only after it has returned.
    if (layerMasks != nullptr) {
        FreePointer(layerMasks);
    }
    if (invertedMasks != nullptr) {
        FreePointer(invertedMasks);
    }
}

bool UpdatePreview(HWND dialog) {
    PreviewState& state = previewState;
    HWND control = GetDlgItem(dialog, previewControlItem);
    // A host without the advance-state callback cannot deliver a view.
    if (!state.previewEnabled || !state.setupOk || Record()->advanceStateProc == nullptr) {
        SwitchOff(control);
        return true;
    }
    if (state.setupPending && !SetUp(dialog, control)) {
        return true;
    }
    // No change is pending, so the buffers are drawn again as they are.
    if (!state.needsUpdate) {
        DisplayPreview(control);
        return true;
    }
    const HostFilterRecord* record = Record();
    // FilterPreview uses this as its request rectangle: a view from 200 to 400 over a filter area
    // from 100 to 300 leaves 200 to 300.
    state.filterInView = IntersectionOf(
        state.viewRect, PreviewRect{record->filterRect.top, record->filterRect.left,
                                    record->filterRect.bottom, record->filterRect.right});
    // While the view has not moved since its delivery was kept, what the host would deliver
    // now is what the fetch delivered then. A drag asks the host as it always did, and a
    // request gives the kept delivery up.
    int16_t step = previewStepDone;
    if (KeptSourceServes() && !state.panning) {
        RestoreUnfilteredView();
    } else {
        ReleaseKeptSource();
        step = AcquirePreviewSource(dialog);
    }
    if (step == previewStepFailed) {
        SwitchOff(control);
        return true;
    }
    if (step == previewStepCancelled) {
        return true;
    }
    DisplayPreview(control);
    if (!state.previewEnabled) {
        // The display turned the preview off: there is nothing to show a filtered view with.
        SwitchOff(control);
        return true;
    }
    // A drag shows unfiltered pixels only; needsUpdate stays set, so the first update after the
    // drag goes on to the filter.
    if (state.panning) {
        return true;
    }
    // With no filter area in view, the unfiltered pixels are already the final picture.
    if (!IsEmptyRect(state.filterInView)) {
        // The host's full-resolution request cannot be stopped once made: input that came
        // during the fetch is answered first.
        StartInputWatch();
        if (InputWaiting()) {
            return false;
        }
        step = FilterPreview(dialog);
        if (step == previewStepFailed) {
            SwitchOff(control);
            return true;
        }
        if (step == previewStepCancelled) {
            return true;
        }
        // The buffers still hold the unfiltered view on display, and needsUpdate is still set for
        // the next try.
        if (step == previewStepInterrupted) {
            return false;
        }
    }
    state.needsUpdate = false;
    state.computedMagnification = state.magnification;
    state.computedReduction = state.reduction;
    state.updateDeferred = false;
    DisplayPreview(control);
    return true;
}
