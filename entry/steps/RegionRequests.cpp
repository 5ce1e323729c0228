/*
 * Writes the source and destination regions a run asks for: one row at the start, an empty band on
 * an early end, zeros once it is done.
 */
#include "entry/steps/RegionRequests.h"

#include <cstdint>

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"

void RequestFirstRow(HostFilterRecord* record) {
    record->destFirstPlane = 0;
    record->sourceFirstPlane = 0;
    // The last plane is inclusive, so a planeCount of 3 gives planes 0 to 2.
    record->destLastPlane = static_cast<int16_t>(record->planeCount - 1);
    record->sourceLastPlane = record->destLastPlane;

    record->destRect = record->filterRect;
    record->sourceRect = record->destRect;
    record->destRect.bottom = static_cast<int16_t>(record->filterRect.top + 1);
    record->sourceRect.bottom = record->destRect.bottom;
}

void EmptyRegionRequests(HostFilterRecord* record) {
    record->sourceRect.bottom = record->sourceRect.top;
    record->destRect.bottom = record->destRect.top;
}

void EndRegionRequests(HostFilterRecord* record) {
    PISetRect(&record->sourceRect, 0, 0, 0, 0);
    PISetRect(&record->destRect, 0, 0, 0, 0);
}
