/*
 * Copies a source rectangle out of the module's strided buffers and later blends the copy for the
 * screen. CaptureDisplay packs the colour and mask planes to the rectangle's size, so the
 * composing functions count from its top-left and no longer need the module's memory.
 * ComposeForScreen then mixes colour, coverage and checkerboard pixel by pixel in integers.
 */
#include "host/core/DisplayCapture.h"

#include <cstring>

namespace veltane::host {

namespace {

uint8_t Scaled(uint32_t value, uint32_t fraction) {
    // Adding 127 rounds to the nearest: 128 and 129 give 16639 / 255 = 65, where plain division
    // would cut 64.75 to 64.
    return uint8_t((value * fraction + 127u) / 255u);
}

// Red, green and blue of one pixel of the colour planes.
void ColourAt(const CapturedDisplay& display, int32_t x, int32_t y, uint8_t rgb[3]) {
    const uint8_t* pixel = display.colour.Pixel(x, y);
    const int32_t planes = display.colour.planes;
    if (display.imageMode == 4 && planes >= 4) {
        for (int32_t c = 0; c < 3; ++c) {
            // C 55 and K 155 leave 200 and 100, which scale to 78.
            rgb[c] = Scaled(255u - pixel[c], 255u - pixel[3]);
        }
    } else if (planes >= 3) {
        std::memcpy(rgb, pixel, 3);
    } else {
        rgb[0] = rgb[1] = rgb[2] = pixel[0];
    }
}

} // namespace

CapturedDisplay CaptureDisplay(const DisplayPixelMap& map, const DisplayBounds& source,
                               int32_t destRow, int32_t destColumn) {
    CapturedDisplay display;
    display.destRow = destRow;
    display.destColumn = destColumn;
    display.imageMode = map.imageMode;
    const int32_t width = source.right - source.left;
    const int32_t height = source.bottom - source.top;
    // An empty capture still carries its position and image mode.
    if (width <= 0 || height <= 0 || map.pixelStride <= 0 || map.pixels == nullptr) {
        return display;
    }
    // The pixel stride serves as the plane count, so every byte between one pixel and the next is
    // kept.
    display.colour = Image8(width, height, map.pixelStride);
    for (int32_t y = 0; y < height; ++y) {
        // The rectangle is in the map's own coordinates, while the copy starts at 0, 0.
        const uint8_t* row = map.pixels + ptrdiff_t(source.top + y) * map.rowStride +
                             ptrdiff_t(source.left) * map.pixelStride;
        std::memcpy(display.colour.Pixel(0, y), row, size_t(width) * size_t(map.pixelStride));
    }
    for (const DisplayMaskRecord* mask = map.maskList; mask != nullptr; mask = mask->next) {
        CapturedPlane plane;
        plane.kind = mask->kind;
        plane.bytes.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                plane.bytes[size_t(y) * size_t(width) + size_t(x)] =
                    mask->data[ptrdiff_t(source.top + y) * mask->rowStride +
                               ptrdiff_t(source.left + x) * mask->pixelStride];
            }
        }
        display.masks.push_back(std::move(plane));
    }
    return display;
}

uint8_t CheckerAt(int32_t x, int32_t y) {
    // Pixel (7, 0) is light, (8, 0) dark and (8, 8) light again.
    return ((x / checkerSquare + y / checkerSquare) % 2 == 0) ? checkerLight : checkerDark;
}

uint8_t CoverageAt(const CapturedDisplay& display, int32_t x, int32_t y) {
    uint32_t coverage = 255;
    const size_t at = size_t(y) * size_t(display.colour.width) + size_t(x);
    // Without masks the pixel stays opaque, and a plane of another kind changes nothing. A plain
    // 128 followed by an inverted 55 gives 128, then 128 * 200 / 255 = 100.
    for (const CapturedPlane& plane : display.masks) {
        const uint32_t byte = plane.bytes[at];
        if (plane.kind == displayMaskKindPlain) {
            coverage = Scaled(coverage, byte);
        } else if (plane.kind == displayMaskKindInverted) {
            coverage = Scaled(coverage, 255u - byte);
        }
    }
    return uint8_t(coverage);
}

Image8 ComposeForScreen(const CapturedDisplay& display) {
    Image8 screen(display.colour.width, display.colour.height, 3);
    for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
            uint8_t rgb[3];
            ColourAt(display, x, y, rgb);
            const uint32_t coverage = CoverageAt(display, x, y);
            const uint32_t checker = CheckerAt(x, y);
            for (int32_t c = 0; c < 3; ++c) {
                // The two weights add up to 255, so the result fits a byte: black at coverage 128
                // over a dark square gives 204 * 127 / 255, rounded to 102.
                screen.At(x, y, c) =
                    uint8_t((rgb[c] * coverage + checker * (255u - coverage) + 127u) / 255u);
            }
        }
    }
    return screen;
}

} // namespace veltane::host
