/*
 * Integer arithmetic on half-open rectangles that places the view inside the image and sizes it in
 * preview pixels. CentredView builds the rectangle, clamps it to the image and trims it to the
 * reduction; ViewPixelsOf then turns its extent into preview pixels. Sizes returned as int16_t are
 * computed in 32 bits and narrowed last.
 */
#include "pixels/PreviewGeometry.h"

#include <algorithm>

namespace {

// Clamps one side pair to 0..limit, then keeps the extent where the image allows it.
void ClampKeepingExtent(int32_t& low, int32_t& high, int32_t extent, int32_t limit) {
    // With centre 10, width 101 and limit 500 the pair comes in as -40 and 60, is clamped to 0 and
    // 60, and the upper side then grows to 101.
    low = std::max(low, 0);
    high = std::min(high, limit);
    if (high - low < extent) {
        if (high < limit) {
            // This also restores the pixel an odd extent loses to halving: 150..250 for extent 101
            // becomes 150..251.
            high = std::min(low + extent, limit);
        } else if (low > 0) {
            low = std::max(high - extent, 0);
        }
    }
}

int32_t TrimmedToMultiple(int32_t low, int32_t high, int32_t step) {
    if ((high - low) % step != 0) {
        // 0..103 with step 4 becomes 0..100; an extent below one step becomes empty.
        return low + step * ((high - low) / step);
    }
    return high;
}

} // namespace

int32_t CentreOf(int32_t low, int32_t high) {
    return (low + high) / 2;
}

PreviewRect CentredView(int32_t centreX, int32_t centreY, int32_t width, int32_t height,
                        int32_t imageWidth, int32_t imageHeight, int32_t reduction) {
    PreviewRect view{centreY - height / 2, centreX - width / 2, centreY + height / 2,
                     centreX + width / 2};
    ClampKeepingExtent(view.top, view.bottom, height, imageHeight);
    ClampKeepingExtent(view.left, view.right, width, imageWidth);
    if (reduction > 1) {
        view.right = TrimmedToMultiple(view.left, view.right, reduction);
        view.bottom = TrimmedToMultiple(view.top, view.bottom, reduction);
    }
    return view;
}

ViewPixelSize ViewPixelsOf(const PreviewRect& view, ViewScaling scaling, int32_t magnification,
                           int32_t reduction) {
    const int32_t width = view.right - view.left;
    const int32_t height = view.bottom - view.top;
    if (scaling == viewScalingMagnify) {
        return {int16_t(width * magnification), int16_t(height * magnification)};
    }
    return {int16_t(width / reduction), int16_t(height / reduction)};
}

int16_t ViewRowBytes(int16_t planes, int16_t viewPixelWidth) {
    return int16_t(planes * viewPixelWidth);
}

int32_t MaxReductionFor(int32_t imageWidth, int32_t imageHeight, int16_t previewWidth,
                        int16_t previewHeight) {
    if (previewWidth <= 0 || previewHeight <= 0) {
        return 1;
    }
    // 1000 image pixels over 300 give 3 + 1 = 4, and 4 x 300 covers them.
    return std::max(imageWidth / previewWidth, imageHeight / previewHeight) + 1;
}

int16_t CentringOffset(int16_t areaSize, int16_t viewSize) {
    return int16_t(std::max(0, (areaSize - viewSize) / 2));
}

bool IsEmptyRect(const PreviewRect& rect) {
    return rect.bottom <= rect.top || rect.right <= rect.left;
}

PreviewRect IntersectionOf(const PreviewRect& outer, const PreviewRect& inner) {
    const PreviewRect both{std::max(outer.top, inner.top), std::max(outer.left, inner.left),
                           std::min(outer.bottom, inner.bottom),
                           std::min(outer.right, inner.right)};
    if (IsEmptyRect(both)) {
        return PreviewRect{0, 0, 0, 0};
    }
    return both;
}

int32_t PreviewImageBufferSize(int16_t previewWidth, int16_t previewHeight, int16_t planes) {
    // Magnified in ZoomSteps.cpp asks for previewWidth / M + 1 image pixels, so width 200 at M =
    // 16 needs 13 x 16 = 208 preview pixels, within 200 + 16.
    const int16_t rowSize = int16_t((previewWidth + largestMagnification) * planes);
    return (previewHeight + largestMagnification) * rowSize;
}
