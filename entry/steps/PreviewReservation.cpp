/*
 * Adds the preview's memory to the budget PrepareStep has set and decides whether the preview can
 * stay on. The raise grows with the plane count, and the sum is measured against nine tenths of
 * the host's memory limit. The outcome goes into previewState and the record's bufferBudget;
 * previewEnabled is only cleared here, never set.
 */
#include "entry/steps/PreviewReservation.h"

#include <cstdint>
#include <limits>

#include "contract/HostRecord.h"
#include "entry/steps/PreviewPlanes.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace {

constexpr int64_t bytesPerPreviewPlane = 80000;
constexpr int64_t previewBaseBytes = 100000;

// The sums run in 64 bits: the host's 16-bit plane counts can push them past 32 bits, and a
// wrapped budget could look small enough to keep the preview on.
int32_t SaturatedBudget(int64_t budget) {
    if (budget > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (budget < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(budget);
}

bool ExceedsMemoryShare(int64_t budget, int32_t memoryLimit) {
    return static_cast<double>(budget) > 0.9 * static_cast<double>(memoryLimit);
}

void SwitchPreviewOffForMemory() {
    previewState.previewEnabled = false;
    previewState.previewMemoryShort = true;
}

} // namespace

void ReservePreviewMemory(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);

    if (record->displayProc == nullptr || record->advanceStateProc == nullptr) {
        previewState.previewEnabled = false;
    }

    previewState.previewPlanes = PreviewPlaneCount(record);
    // Three planes take 3 * 80000 + 100000 = 340000 bytes.
    int64_t extra = previewState.previewPlanes * bytesPerPreviewPlane + previewBaseBytes;
    int64_t budget = record->bufferBudget;

    // Transparency and mask planes count only for a layer without a floating selection, and only
    // if there is at least one kind of them.
    const bool layerPlanesToo =
        !record->selectionFloating && record->layerPlaneCount != 0 &&
        (record->transparencyPlaneCount != 0 || record->layerMaskCount != 0 ||
         record->invertedLayerMaskCount != 0);
    if (layerPlanesToo) {
        // Widening the first count makes the whole sum and product 64-bit.
        extra += (int64_t{record->invertedLayerMaskCount} + record->layerMaskCount +
                  record->transparencyPlaneCount) *
                 bytesPerPreviewPlane;
        budget += extra;
        if (ExceedsMemoryShare(budget, record->memoryLimit)) {
            // A layer gets a second chance with half the raise.
            budget -= extra / 2;
            if (ExceedsMemoryShare(budget, record->memoryLimit)) {
                SwitchPreviewOffForMemory();
            }
        }
    } else {
        budget += extra;
        if (ExceedsMemoryShare(budget, record->memoryLimit)) {
            SwitchPreviewOffForMemory();
        }
    }

    record->bufferBudget = SaturatedBudget(budget);
}
