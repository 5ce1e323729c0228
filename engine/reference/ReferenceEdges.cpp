/*
 * Marks pixels whose squared difference to the pixel below or to the right, summed over the
 * planes, exceeds a limit, then paints them 255 in every plane. Mode 1 turns the rest black, while
 * other modes keep the picture. The last row and column are never marked.
 */
#include "engine/reference/ReferenceEngine.h"

#include <cstring>

namespace reference {

void MarkEdges(uint8_t* const* destRows, uint8_t* const* edgeRows, int32_t count, int32_t width,
               int32_t planes, float edgeLimit, int32_t mode) {
    // A limit of 312.5 becomes 313, and a sum of exactly 313 is not yet an edge.
    int32_t e = (int32_t)((double)edgeLimit + 0.5);

    // The driver passes its used input rows, where a leftover 255 would read as a mark.
    for (int32_t i = 0; i < count; i++) {
        std::memset(edgeRows[i], 0, (size_t)width);
    }

    for (int32_t i = 0; i <= count - 2; i++) {
        const uint8_t* cur = destRows[i];
        const uint8_t* below = destRows[i + 1];
        for (int32_t x = 0; x <= width - 2; x++) {
            int32_t vertical = 0;
            int32_t horizontal = 0;
            for (int32_t c = 0; c < planes; c++) {
                int32_t dv = cur[x * planes + c] - below[x * planes + c];
                int32_t dh = cur[x * planes + c] - cur[(x + 1) * planes + c];
                vertical += dv * dv;
                horizontal += dh * dh;
            }
            if (vertical > e || horizontal > e) {
                edgeRows[i][x] = 255;
            }
        }
    }

    // Clearing has to wait until here, because the marks are computed from these same pixels.
    if (mode == 1) {
        for (int32_t i = 0; i < count; i++) {
            std::memset(destRows[i], 0, (size_t)width * (size_t)planes);
        }
    }

    for (int32_t i = 0; i < count; i++) {
        for (int32_t x = 0; x < width; x++) {
            if (edgeRows[i][x] == 255) {
                for (int32_t c = 0; c < planes; c++) {
                    destRows[i][x * planes + c] = 255;
                }
            }
        }
    }
}

} // namespace reference
