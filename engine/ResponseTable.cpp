#include "engine/ResponseTable.h"

#include "engine/EngineConstants.h"

void BuildResponseTable(int32_t* table, int32_t limit, float r2, float x, float s, float y,
                        float bw) {
    const TableShape shape = ComputeTableShape(limit, r2, x, s, y, bw);

    // Rising part: repeated addition, not d * step1, so the rounding of the sums is part of the
    // table.
    double acc = 0.0;
    for (int32_t d = 0; d < shape.riseEnd; ++d) {
        table[d] = TruncateToInt32(acc);
        table[-d] = -table[d];
        acc += static_cast<double>(shape.step1);
    }

    double h = shape.riseEnd * 0.03125;
    const double cut = s;
    for (int32_t d = shape.riseEnd; d < shape.cutEnd; ++d) {
        table[d] = TruncateToInt32((cut - h) * static_cast<double>(shape.slope2));
        table[-d] = -table[d];
        h += 0.03125;
    }

    for (int32_t d = shape.cutEnd; d < limit; ++d) {
        table[d] = 0;
        table[-d] = 0;
    }

    // Without a rising part the falling part starts at 0, where the mirrored write would leave
    // -T(0): equal neighbours exchange nothing, and the aliased outer rows rely on it.
    table[0] = 0;
}
