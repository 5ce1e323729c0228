// How the driver cuts an area into bands that fit its memory budget. Rows count from the area's
// top; consecutive bands share one row.
#pragma once

#include <cstdint>

struct BandPlan {
    int16_t error;      // 0, or -108 when no band of two rows fits the budget
    int32_t bandHeight; // g
    int32_t bandCount;
    int32_t rowsAlloc; // working rows: a band and its context rows
    int32_t overlap;   // context rows on each side
};

struct BandRows {
    int32_t outputStart; // o
    int32_t outputEnd;   // bandEnd, exclusive
    int32_t readStart;
    int32_t readEnd; // exclusive
};

// Bands requested from the host (regionInMemory clear) are at most 256 rows high; a region held
// in memory uses the height as computed.
// A band height below 2 cannot make progress (bands advance by g - 1 rows) and fails.
BandPlan PlanBands(int32_t height, int32_t width, int32_t planes, float radius, int32_t budget,
                   bool regionInMemory);

BandRows RowsOfBand(const BandPlan& plan, int32_t height, int32_t band);
