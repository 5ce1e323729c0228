// What the module's display callback hands over, copied out of the module's buffers while the
// call lasts, and how the host composes it for the screen: the colour planes as RGB, with the
// transparency and mask planes laid over a checkerboard.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/DisplayPixelMap.h"
#include "host/core/HostImage.h"

namespace veltane::host {

struct CapturedPlane {
    int32_t kind = displayMaskKindPlain;
    std::vector<uint8_t> bytes; // one per pixel, rows of `width` bytes
};

struct CapturedDisplay {
    int32_t destRow = 0;
    int32_t destColumn = 0;
    int32_t imageMode = 0;
    // The source rectangle's pixels: `planes` interleaved bytes each, rows packed.
    Image8 colour;
    std::vector<CapturedPlane> masks; // in the order of the list
};

// Copies the source rectangle of the map and of every plane in its mask list. A reversed
// rectangle captures nothing.
CapturedDisplay CaptureDisplay(const DisplayPixelMap& map, const DisplayBounds& source,
                               int32_t destRow, int32_t destColumn);

// The checkerboard under transparent pixels: squares of 8 pixels from the map's top-left.
constexpr int32_t checkerSquare = 8;
constexpr uint8_t checkerLight = 255;
constexpr uint8_t checkerDark = 204;
uint8_t CheckerAt(int32_t x, int32_t y);

// The coverage of a pixel: the product of every plain plane's byte and every inverted plane's
// complement, each as a fraction of 255, rounded to the nearest byte after each factor.
uint8_t CoverageAt(const CapturedDisplay& display, int32_t x, int32_t y);

// Three planes, red, green, blue: grey shown as grey, RGB as it is, CMYK (image mode 4, four
// planes) through (255 - C)(255 - K) / 255 and likewise, any other map from its first three
// planes (or its first one as grey); each pixel then mixed with the checkerboard by its
// coverage, rounded to the nearest.
Image8 ComposeForScreen(const CapturedDisplay& display);

} // namespace veltane::host
