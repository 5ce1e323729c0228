/*
 * Smooths one plane in a series of passes, each building a fresh response table and calling
 * RelaxPlane with it. The value d starts at 1 and is quartered until it falls below 1 / (4 *
 * radius * radius), so a larger radius never means fewer passes. The work rows must already hold
 * the scaled input, and table must point at the centre entry.
 */
#include "engine/reference/ReferenceEngine.h"

#include <cmath>
#include <cstring>

namespace reference {

// Fills an odd function of the difference, counted in 1/32 grey levels: a linear rise up to x, a
// linear fall that reaches zero at s, and zero beyond.
void BuildResponseTable(int32_t* table, int32_t limit, float r2, float x, float s, float y,
                        float bw) {
    double riseValue = 32.0 * (double)x;
    int32_t riseEnd = riseValue >= (double)limit ? limit : (int32_t)riseValue;
    double cutValue = 32.0 * (double)s;
    int32_t cutEnd = cutValue >= (double)limit ? limit : (int32_t)cutValue;

    float step1 = (float)((double)r2 * (double)bw * 65536.0);
    float y32 = (float)(32.0 * (double)y);
    float slope2 = (float)((double)y32 * (double)bw * 65536.0);

    double acc = 0.0;
    for (int32_t d = 0; d < riseEnd; d++) {
        table[d] = (int32_t)acc;
        table[-d] = -table[d];
        acc = acc + (double)step1;
    }

    double h = (double)riseEnd * 0.03125;
    for (int32_t d = riseEnd; d < cutEnd; d++) {
        table[d] = (int32_t)(((double)s - h) * (double)slope2);
        table[-d] = -table[d];
        h = h + 0.03125;
    }

    for (int32_t d = cutEnd; d < limit; d++) {
        table[d] = 0;
        table[-d] = 0;
    }

    // Equal neighbours exchange nothing, also when the falling part starts at 0.
    table[0] = 0;
}

int32_t RunPassSchedule(const uint8_t* const* inputRows, int16_t** workRows,
                        uint8_t* const* activityRows, int32_t* table, int32_t rows, int32_t width,
                        float radius, float threshold, int32_t quality) {
    double r = (double)radius;
    double t = (double)threshold;
    float k = (float)(r * t * t * 0.5);
    float r2 = (float)(r * r);
    float fmin = (float)(1.0 / (4.0 * r * r));
    double invR2 = 1.0 / (double)r2;
    double q = std::sqrt(std::sqrt(2.0 * r) + 2.0);
    float bw = (float)((2.0 / (q / (r / std::sqrt(2.0) + 1.0) + 1.0)) / (4.0 * r * r + 1.0));

    // A single row has no neighbour row to alias or copy from: it stays as it is.
    if (rows < 2) {
        return 0;
    }

    int16_t* firstRow = workRows[0];
    int16_t* lastRow = workRows[rows - 1];
    // With the outer rows aliased to their inner neighbours, the vertical difference across the
    // border is zero during every sweep.
    workRows[0] = workRows[1];
    workRows[rows - 1] = workRows[rows - 2];

    int32_t passes = 0;
    float d = 1.0f;
    // Radius 3 has fmin = 1/36 and runs with d = 1, 0.25 and 0.0625, three passes. Radius 0.1 has
    // fmin = 25 and runs none.
    if (!(1.0f < fmin)) {
        do {
            double g = 0.5 / (double)d;
            float s = (float)std::sqrt((2.0 / g + invR2) * (double)k);
            float y = (float)(g * 0.5);
            float x = (float)((double)k / ((double)s * (double)r2));
            BuildResponseTable(table, 8192, r2, x, s, y, bw);
            RelaxPlane(inputRows, workRows, activityRows, table, rows, width, bw, threshold,
                       quality);
            passes++;
            d = (float)((double)d * 0.25);
        } while (!(d < fmin));
    }

    // The real pointers must return before the copies and before the caller frees the rows, or one
    // row would be freed twice and another lost. With two rows, both end up holding the second
    // row's values.
    workRows[0] = firstRow;
    workRows[rows - 1] = lastRow;
    std::memcpy(workRows[0], workRows[1], (size_t)width * sizeof(int16_t));
    std::memcpy(workRows[rows - 1], workRows[rows - 2], (size_t)width * sizeof(int16_t));
    return passes;
}

} // namespace reference
