#include "engine/ResponseShape.h"

ResponseShape ShapeOfResponse(const TableShape& table, float s) {
    ResponseShape shape;
    // With no rising piece the table still gives 0 for difference 0, as the rising piece does.
    shape.riseEnd = table.riseEnd < 1 ? 1 : table.riseEnd;
    shape.cutEnd = table.cutEnd;
    shape.riseSlope = static_cast<double>(table.step1);
    // (s - a / 32) * slope2, written as one line in a.
    shape.fallStart = static_cast<double>(s) * static_cast<double>(table.slope2);
    shape.fallSlope = -static_cast<double>(table.slope2) * 0.03125;
    return shape;
}
