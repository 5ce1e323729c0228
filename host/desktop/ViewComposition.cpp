/*
 * Composes one frame of the image area in memory, without drawing to a window. The buffer is first
 * filled with the background, then the image's window rectangle is clipped to the area, and what
 * remains is looked up pixel by pixel through the view mapping. The image description decides
 * which bytes are colour and which is alpha, so it must agree with the image's plane count.
 */
#include "host/desktop/ViewComposition.h"

#include <algorithm>

namespace {

// Adding 127 rounds to nearest: 100 at alpha 128 over 200 is 38200 / 255 = 149.8 and gives 150,
// where plain division would give 149.
uint32_t Blend(uint32_t colour, uint32_t alpha, uint32_t under) {
    return (colour * alpha + under * (255 - alpha) + 127) / 255;
}

// Expects a position at or right of and below the origin, which the clipping in ComposeView
// ensures; left of it, division towards zero would make a double-width square.
uint32_t CheckerAt(int32_t x, int32_t y, const ViewMapping& mapping) {
    const int32_t column = (x - mapping.originX) / checkerSquare;
    const int32_t row = (y - mapping.originY) / checkerSquare;
    return ((column + row) & 1) == 0 ? checkerLight : checkerDark;
}

} // namespace

void ComposeView(const veltane::host::Image8& image, const ImageDescription& description,
                 const ViewMapping& mapping, ViewSize area, uint32_t background,
                 std::vector<uint32_t>& pixels) {
    pixels.assign(size_t(std::max(area.width, 0)) * size_t(std::max(area.height, 0)), background);
    if (image.width <= 0 || image.height <= 0) {
        return;
    }
    // A scrolled image has a negative origin, so its visible part starts at window pixel 0.
    const int32_t left = std::max(mapping.originX, 0);
    const int32_t right = std::min(mapping.originX + mapping.shown.width, area.width);
    const int32_t top = std::max(mapping.originY, 0);
    const int32_t bottom = std::min(mapping.originY + mapping.shown.height, area.height);
    if (left >= right || top >= bottom) {
        return;
    }
    // The source column depends on x alone, so it is worked out once here and reused for each row.
    std::vector<int32_t> columns(size_t(right - left));
    for (int32_t x = left; x < right; ++x) {
        columns[size_t(x - left)] = std::clamp(ImageColumnAt(mapping, x), 0, image.width - 1);
    }
    const size_t planes = size_t(image.planes);
    const bool colour = description.planeCount == 3;
    for (int32_t y = top; y < bottom; ++y) {
        const size_t row = size_t(std::clamp(ImageRowAt(mapping, y), 0, image.height - 1));
        uint32_t* const out = pixels.data() + size_t(y) * size_t(area.width);
        for (int32_t x = left; x < right; ++x) {
            const size_t pixel = row * size_t(image.width) + size_t(columns[size_t(x - left)]);
            const uint8_t* const bytes = image.pixels.data() + pixel * planes;
            uint32_t red = bytes[0];
            uint32_t green = colour ? bytes[1] : red;
            uint32_t blue = colour ? bytes[2] : red;
            if (description.hasTransparency) {
                // The alpha byte follows the colour planes: index 1 for a grey image, 3 for a
                // colour one.
                const uint32_t alpha = bytes[description.planeCount];
                const uint32_t under = CheckerAt(x, y, mapping);
                red = Blend(red, alpha, (under >> 16) & 0xFF);
                green = Blend(green, alpha, (under >> 8) & 0xFF);
                blue = Blend(blue, alpha, under & 0xFF);
            }
            out[x] = (red << 16) | (green << 8) | blue;
        }
    }
}
