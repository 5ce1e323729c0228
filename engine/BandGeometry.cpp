/*
 * Solves the memory budget for a band height, then maps a band number to its output rows and the
 * wider span of source rows they need; RowsOfBand relies on a plan whose error is 0.
 */
#include "engine/BandGeometry.h"

#include <cmath>

#include "engine/EngineConstants.h"
#include "engine/SmoothTypes.h"

BandPlan PlanBands(int32_t height, int32_t width, int32_t planes, float radius, int32_t budget,
                   bool regionInMemory) {
    BandPlan plan = {};
    const double r = radius;
    const double perRow = 2.0 * static_cast<double>(width) * static_cast<double>(planes + 2);
    const double g =
        ((static_cast<double>(budget) - 65536.0) - 8.0 * static_cast<double>(width) * (r + 1.0)) /
        perRow;
    int32_t bandHeight = TruncateToInt32(g);
    if (!regionInMemory && bandHeight > 256) {
        bandHeight = 256;
    }
    if (bandHeight < 2) {
        plan.error = engineMemoryError;
        plan.bandHeight = bandHeight;
        return plan;
    }
    plan.bandHeight = bandHeight;
    // Rounds height / (bandHeight - 1) up: 9 rows in bands of 4 give 11 / 3 = 3 bands, holding
    // rows 0-3, 3-6 and 6-8.
    plan.bandCount =
        static_cast<int32_t>((static_cast<int64_t>(height) + bandHeight - 2) / (bandHeight - 1));
    const float twoR = static_cast<float>(2.0 * r);
    // The 2 extra rows absorb the rounding up of the overlap: with radius 1.25 a band of 4 needs 4
    // + 2 * 2 = 8 rows, and 8.5 truncates to 8.
    const double rowsAlloc = static_cast<double>(bandHeight + 2) + static_cast<double>(twoR);
    plan.rowsAlloc = rowsAlloc >= static_cast<double>(height) ? height : TruncateToInt32(rowsAlloc);
    plan.overlap = TruncateToInt32(std::ceil(r));
    return plan;
}

BandRows RowsOfBand(const BandPlan& plan, int32_t height, int32_t band) {
    BandRows rows;
    const int64_t start = static_cast<int64_t>(band) * (plan.bandHeight - 1);
    rows.outputStart = static_cast<int32_t>(start);
    rows.outputEnd =
        start + plan.bandHeight < height ? static_cast<int32_t>(start + plan.bandHeight) : height;
    // Context is cut off at the area's edges, so the outer bands read fewer rows.
    rows.readStart = rows.outputStart - plan.overlap > 0 ? rows.outputStart - plan.overlap : 0;
    rows.readEnd = static_cast<int64_t>(rows.outputEnd) + plan.overlap < height
                       ? rows.outputEnd + plan.overlap
                       : height;
    return rows;
}
