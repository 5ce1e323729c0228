/*
 * Relaxes one plane in place: each visited work value moves by the sum of its table responses to
 * four neighbours and a pull towards its input pixel. Sweeps visit only active interior pixels and
 * end when none is active or when quality sweeps have run. The outer rows are read but not
 * written, so the caller decides what they hold.
 */
#include "engine/reference/ReferenceEngine.h"

#include <cstring>

namespace reference {

WorkCounts workCounts = {};

namespace {

// Differences beyond the written entries read the outermost written entry.
int32_t TableAt(const int32_t* table, int32_t d) {
    if (d > 8191) {
        d = 8191;
    }
    if (d < -8191) {
        d = -8191;
    }
    return table[d];
}

} // namespace

void RelaxPlane(const uint8_t* const* inputRows, int16_t* const* workRows,
                uint8_t* const* activityRows, const int32_t* table, int32_t rows, int32_t width,
                float bw, float threshold, int32_t quality) {
    int32_t bfix = (int32_t)((double)bw * 65536.0);
    // One percent of the threshold in work units, with 16 fractional bits: threshold 25 gives
    // 524288, a step of 8 work units or a quarter of a grey level.
    int32_t tpos = (50 - (int32_t)((double)threshold * -2097152.0)) / 100;

    for (int32_t y = 0; y < rows; y++) {
        std::memset(activityRows[y], 1, (size_t)width);
    }
    if (quality <= 0) {
        return;
    }

    int32_t sweeps = 0;
    for (;;) {
        if (rows <= 2) {
            return;
        }
        bool touched = false;
        int64_t visits = 0;
        for (int32_t y = 1; y <= rows - 2; y++) {
            const int16_t* up = workRows[y - 1];
            int16_t* cur = workRows[y];
            const int16_t* down = workRows[y + 1];
            const uint8_t* in = inputRows[y];
            uint8_t* actUp = activityRows[y - 1];
            uint8_t* act = activityRows[y];
            uint8_t* actDown = activityRows[y + 1];

            int32_t x = 1;
            for (;;) {
                while (x < width - 1 && act[x] == 0) {
                    x++;
                }
                if (x >= width - 1) {
                    break;
                }
                touched = true;
                visits++;
                int32_t v = cur[x];
                int32_t l = TableAt(table, v - cur[x + 1]) + TableAt(table, v - down[x]) +
                            TableAt(table, v - up[x]) + bfix * (v - 32 * in[x]) +
                            TableAt(table, v - cur[x - 1]);
                // Rounds the step to the nearest work unit: l = 98304 stands for 1.5 and lowers v
                // by 2.
                int32_t n = v - ((l + 32768) >> 16);
                if (n > 8191) {
                    n = 8191;
                }
                if (n < -8191) {
                    n = -8191;
                }
                cur[x] = (int16_t)n;
                // A large step wakes the four neighbours and leaves the pixel itself active.
                // Interior neighbours to the right and below can still be visited in this sweep;
                // those above and to the left wait for the next.
                if (l > tpos || l < -tpos) {
                    actUp[x] = 1;
                    actDown[x] = 1;
                    act[x + 1] = 1;
                    act[x - 1] = 1;
                } else {
                    act[x] = 0;
                }
                x++;
            }
            // A one-column row is its own border: there is no inner neighbour to copy from.
            if (width >= 2) {
                cur[0] = cur[1];
                cur[width - 1] = cur[width - 2];
            }
        }
        // A final sweep that finds nothing active is counted here, but not against quality.
        workCounts.sweeps++;
        workCounts.sweptPixels += (int64_t)(rows - 2) * (width > 2 ? width - 2 : 0);
        workCounts.visits += visits;
        if (!touched) {
            return;
        }
        sweeps++;
        if (sweeps >= quality) {
            return;
        }
    }
}

} // namespace reference
