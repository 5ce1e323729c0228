/*
 * Builds a mask of strong colour steps from the destination rows, then paints the marked pixels
 * 255 in every plane, over the image or over a background cleared to 0.
 */
#include "engine/EdgeModes.h"

#include <cstring>

#include "engine/EngineConstants.h"
#include "engine/SmoothTypes.h"

namespace {

// No square root is taken, so the limit applies to the squared scale: differences of 3 and 4 give
// 25.
int32_t SquaredDistance(const uint8_t* a, const uint8_t* b, int32_t planes) {
    int32_t sum = 0;
    for (int32_t c = 0; c < planes; ++c) {
        const int32_t d = static_cast<int32_t>(a[c]) - static_cast<int32_t>(b[c]);
        sum += d * d;
    }
    return sum;
}

} // namespace

// The edgeRows are scratch: the first count rows need width bytes each and lose their contents. In
// the band pipeline a band's untested last row is also the next band's first row, which is written
// again and tested there.
void MarkEdges(uint8_t* const* destRows, uint8_t* const* edgeRows, int32_t count, int32_t width,
               int32_t planes, float edgeLimit, int32_t mode) {
    const int32_t limit = EdgeLimitInteger(edgeLimit);
    for (int32_t i = 0; i < count; ++i) {
        std::memset(edgeRows[i], 0, static_cast<size_t>(width));
    }

    // The band's last row and last column have no lower or right neighbour here and are not
    // tested.
    for (int32_t i = 0; i + 1 < count; ++i) {
        const uint8_t* cur = destRows[i];
        const uint8_t* below = destRows[i + 1];
        uint8_t* edges = edgeRows[i];
        for (int32_t x = 0; x + 1 < width; ++x) {
            const uint8_t* pixel = cur + x * planes;
            const int32_t vertical = SquaredDistance(pixel, below + x * planes, planes);
            const int32_t horizontal = SquaredDistance(pixel, pixel + planes, planes);
            if (vertical > limit || horizontal > limit) {
                edges[x] = 255;
            }
        }
    }

    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(planes);
    // Clearing has to wait until the mask is complete, because the distances are read from these
    // same rows.
    if (mode == smoothModeEdgeOnly) {
        for (int32_t i = 0; i < count; ++i) {
            std::memset(destRows[i], 0, rowBytes);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* dest = destRows[i];
        const uint8_t* edges = edgeRows[i];
        for (int32_t x = 0; x < width; ++x) {
            if (edges[x] == 255) {
                std::memset(dest + x * planes, 255, static_cast<size_t>(planes));
            }
        }
    }
}
