// A pass's response table as the two line pieces it is made of, for kernels that compute each
// flow instead of loading it. With a = min(|d|, 8191):
//   T(d) = sign(d) * truncate(riseSlope * a)                for a < riseEnd,
//   T(d) = sign(d) * truncate(fallStart + fallSlope * a)    for riseEnd <= a < cutEnd,
//   T(d) = 0                                                from cutEnd on.
// In double precision every product and sum above is exact (a has 13 bits, the slopes and the
// cut-off are floats of 24), so the truncation sees the very value the table's construction
// did. A kernel still checks each table against its shape before it trusts the shape.
#pragma once

#include <cstdint>

#include "engine/EngineConstants.h"

struct ResponseShape {
    int32_t riseEnd; // at least 1: difference 0 lies on the rising piece, where it gives 0
    int32_t cutEnd;
    double riseSlope;
    double fallStart;
    double fallSlope;
};

// The shape of the table BuildResponseTable makes from `table` (its derived values) and the
// cut-off `s` it was given.
ResponseShape ShapeOfResponse(const TableShape& table, float s);
