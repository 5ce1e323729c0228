/*
 * Settles which pixels a run filters, and refuses a choice that would leave nothing to do.
 * ChooseFilterArea first checks the user's rectangle against the image, then has SelectedBounds
 * scan the mask inside the area so settled. That order matters, because the scan does no range
 * check of its own. Rectangles are half open: bottom and right lie one past the last row and
 * column.
 */
#include "host/program/FilterArea.h"

#include <algorithm>

#include "host/program/JobError.h"

std::optional<AreaRect> SelectedBounds(const veltane::host::Image8& mask, const AreaRect& within) {
    std::optional<AreaRect> bounds;
    for (int32_t y = within.top; y < within.bottom; ++y) {
        for (int32_t x = within.left; x < within.right; ++x) {
            if (mask.At(x, y, 0) == 0) {
                continue;
            }
            if (!bounds) {
                // The first selected pixel makes a rectangle of one: y 2, x 5 gives 2,5,3,6. Later
                // ones can only widen it.
                bounds = AreaRect{y, x, y + 1, x + 1};
            } else {
                bounds->top = std::min(bounds->top, y);
                bounds->left = std::min(bounds->left, x);
                bounds->bottom = std::max(bounds->bottom, y + 1);
                bounds->right = std::max(bounds->right, x + 1);
            }
        }
    }
    return bounds;
}

std::string DescribeRect(const AreaRect& rect) {
    return std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
           std::to_string(rect.bottom) + "," + std::to_string(rect.right);
}

AreaRect ChooseFilterArea(int32_t width, int32_t height, const std::optional<AreaRect>& rect,
                          const veltane::host::Image8* mask) {
    const AreaRect whole{0, 0, height, width};
    if (rect) {
        // Bottom may equal the height and right the width, both being exclusive; a rectangle
        // without rows or columns is refused.
        if (rect->top < 0 || rect->left < 0 || rect->bottom > height || rect->right > width ||
            rect->bottom <= rect->top || rect->right <= rect->left) {
            throw JobError("--rect " + DescribeRect(*rect) + " does not lie inside the " +
                           std::to_string(width) + " x " + std::to_string(height) + " image");
        }
    }
    const AreaRect area = rect.value_or(whole);
    if (mask == nullptr) {
        return area;
    }
    const std::optional<AreaRect> selected = SelectedBounds(*mask, area);
    if (!selected) {
        throw JobError(rect ? "the mask selects nothing inside --rect " + DescribeRect(*rect)
                            : std::string("the mask selects nothing"));
    }
    // With a rectangle given, the mask's bounds only prove that something is selected; the area is
    // not shrunk to them.
    return rect ? area : *selected;
}
