// The fast zoom-in: a finished preview at magnification k enlarged in memory to k + 1, each
// former pixel repeated as a block, without asking the host again.
#pragma once

#include <cstdint>

#include "pixels/PreviewGeometry.h"

// Where the new view starts inside the content shown for the old one, in old preview pixels.
struct ReplicationOrigin {
    bool covered; // the old content holds every pixel the new view needs
    int32_t x;
    int32_t y;
};

// Taken from the two views themselves, so the enlarged view shows exactly the image pixels a
// fresh update would. `shownWidth` x `shownHeight` is the old content's size in preview pixels.
ReplicationOrigin ReplicationOriginOf(const PreviewRect& oldView, const PreviewRect& newView,
                                      int32_t oldMagnification, int32_t shownWidth,
                                      int32_t shownHeight);

// Writes the new view (viewPixelWidth x viewPixelHeight pixels of bytesPerPixel, a multiple
// of M each way) into `to` from the old content in `from`: block (b, c) repeats old pixel
// (origin.y + b x k, origin.x + c x k) with k = M - 1.
void EnlargeOneStep(const uint8_t* from, int32_t fromRowBytes, ReplicationOrigin origin,
                    uint8_t* to, int32_t toRowBytes, int32_t bytesPerPixel, int32_t viewPixelWidth,
                    int32_t viewPixelHeight, int32_t magnification);
