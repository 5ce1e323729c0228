/*
 * Builds the next magnification from the preview already in memory. ReplicationOriginOf decides
 * whether the old content suffices and where the new view begins in it; EnlargeOneStep then
 * samples one pixel from each old block and writes it as a larger block. The origin is usable only
 * when covered is true, since EnlargeOneStep does no bounds checks of its own.
 */
#include "pixels/ZoomReplication.h"

#include <cstddef>
#include <cstring>

ReplicationOrigin ReplicationOriginOf(const PreviewRect& oldView, const PreviewRect& newView,
                                      int32_t oldMagnification, int32_t shownWidth,
                                      int32_t shownHeight) {
    const bool inside = newView.left >= oldView.left && newView.top >= oldView.top &&
                        newView.right <= oldView.right && newView.bottom <= oldView.bottom;
    // With old left 100, new left 110 and old magnification 2, x is 20.
    const ReplicationOrigin origin{false, (newView.left - oldView.left) * oldMagnification,
                                   (newView.top - oldView.top) * oldMagnification};
    if (!inside || IsEmptyRect(newView)) {
        return origin;
    }
    // The last old pixel read must lie inside what was shown.
    const int32_t lastX = (newView.right - 1 - oldView.left) * oldMagnification;
    // The first pixel of the last block is enough, because EnlargeOneStep reads just one pixel per
    // old block.
    const int32_t lastY = (newView.bottom - 1 - oldView.top) * oldMagnification;
    return ReplicationOrigin{lastX < shownWidth && lastY < shownHeight, origin.x, origin.y};
}

void EnlargeOneStep(const uint8_t* from, int32_t fromRowBytes, ReplicationOrigin origin,
                    uint8_t* to, int32_t toRowBytes, int32_t bytesPerPixel, int32_t viewPixelWidth,
                    int32_t viewPixelHeight, int32_t magnification) {
    const int32_t k = magnification - 1;
    const size_t pixelBytes = size_t(bytesPerPixel);
    for (int32_t b = 0; b * magnification < viewPixelHeight; ++b) {
        const uint8_t* sourceRow =
            from + ptrdiff_t(origin.y + b * k) * fromRowBytes + ptrdiff_t(origin.x) * bytesPerPixel;
        uint8_t* destRow = to + ptrdiff_t(b) * magnification * toRowBytes;
        uint8_t* out = destRow;
        for (int32_t c = 0; c * magnification < viewPixelWidth; ++c) {
            // Going from k = 2 to M = 3, block c = 4 reads the old pixel 8 columns past the origin
            // and fills new columns 12 to 14.
            const uint8_t* pixel = sourceRow + ptrdiff_t(c) * k * bytesPerPixel;
            for (int32_t repeat = 0; repeat < magnification; ++repeat, out += pixelBytes) {
                std::memcpy(out, pixel, pixelBytes);
            }
        }
        // The full row length relies on the width being a multiple of M. The two buffers must not
        // overlap, as the copies use memcpy.
        const size_t rowBytes = size_t(viewPixelWidth) * pixelBytes;
        for (int32_t below = 1; below < magnification; ++below) {
            std::memcpy(destRow + ptrdiff_t(below) * toRowBytes, destRow, rowBytes);
        }
    }
}
