/*
 * Draws very small images into a buffer of 0xRRGGBB window pixels and compares single pixels with
 * values worked out by hand. Compose maps the image into the view first and then draws with that
 * mapping, as the drawing needs the origin, zoom and scroll it holds; At reads the result row by
 * row. The last test skips Compose to draw with no image at all.
 */
#include "host/desktop/ViewComposition.h"

#include <gtest/gtest.h>

namespace {

// Its three bytes differ, so swapped colour channels would show, and no test image uses this
// colour.
constexpr uint32_t background = 0x123456;

using veltane::host::Image8;

// Interleaved bytes, `planes` a pixel: grey, grey and alpha, RGB or RGBA.
Image8 Pixels(int32_t width, int32_t height, int32_t planes, std::vector<uint8_t> bytes) {
    Image8 image(width, height, planes);
    // Replaces the whole buffer without a check, so the caller must give width x height x planes
    // bytes: 2 x 1 x 3 = 6 for the first image below.
    image.pixels = std::move(bytes);
    return image;
}

void Compose(const Image8& image, ViewSize area, Zoom zoom, int32_t scrollX,
             std::vector<uint32_t>& pixels) {
    const ViewMapping mapping = MapView({image.width, image.height}, area, zoom, scrollX, 0);
    ComposeView(image, DescribeImage(image), mapping, area, background, pixels);
}

uint32_t At(const std::vector<uint32_t>& pixels, ViewSize area, int32_t x, int32_t y) {
    // Takes the same area that was composed, since its width sets the row length: (1, 2) in a view
    // 8 wide is index 17.
    return pixels[size_t(y) * size_t(area.width) + size_t(x)];
}

TEST(ViewComposition, OpaquePixelsAreScaledByNearestNeighbour) {
    const Image8 image = Pixels(2, 1, 3, {255, 0, 0, 0, 0, 255});
    const ViewSize area{8, 4};
    std::vector<uint32_t> pixels;
    // Half the spare room goes before the image, rounded down: (8 - 6) / 2 = 1 column and (4 - 3)
    // / 2 = 0 rows, which leaves the odd row below.
    Compose(image, area, {3, 1}, 0, pixels); // 6 x 3 at (1, 0)
    ASSERT_EQ(pixels.size(), 32u);
    const uint32_t expectedRows[] = {background, 0xFF0000, 0xFF0000, 0xFF0000,
                                     0x0000FF,   0x0000FF, 0x0000FF, background};
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(At(pixels, area, x, y), expectedRows[x]) << x << "," << y;
        }
    }
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(At(pixels, area, x, 3), background) << "below the image";
    }
}

TEST(ViewComposition, GreyPlanesFillAllThreeChannels) {
    std::vector<uint32_t> pixels;
    Compose(Pixels(1, 1, 1, {0x7B}), {1, 1}, {1, 1}, 0, pixels);
    EXPECT_EQ(pixels.at(0), 0x7B7B7Bu);
    Compose(Pixels(2, 1, 2, {0x7B, 255, 0x7B, 0}), {2, 1}, {1, 1}, 0, pixels);
    EXPECT_EQ(pixels.at(0), 0x7B7B7Bu) << "grey with alpha, opaque";
    EXPECT_EQ(pixels.at(1), checkerLight) << "grey with alpha, transparent";
}

// Alpha 0 shows the checkerboard, 255 the colour, and values between the rounded blend; the
// squares alternate every checkerSquare window pixels from the image's corner.
TEST(ViewComposition, TransparencyShowsOverTheCheckerboard) {
    // Two squares a side, so both shades occur in both directions. All planes start at 0, which is
    // fully transparent.
    const int32_t side = 2 * checkerSquare;
    Image8 image(side, side, 4, 0);
    image.At(0, 0, 3) = 255;             // opaque black
    image.At(1, 0, 3) = 128;             // half black over the light square
    image.At(0, checkerSquare, 0) = 255; // transparent red over the dark square
    const ViewSize area{side, side};
    std::vector<uint32_t> pixels;
    Compose(image, area, {1, 1}, 0, pixels);

    // The added 127 rounds to the nearest value: (32385 + 127) / 255 gives 127. Multiplying by
    // 0x010101 then copies it into all three channels, 0x7F7F7F.
    const uint32_t halfOverLight = (0 * 128 + 255 * 127 + 127) / 255; // 127
    EXPECT_EQ(At(pixels, area, 0, 0), 0x000000u);
    EXPECT_EQ(At(pixels, area, 1, 0), halfOverLight * 0x010101u);
    EXPECT_EQ(At(pixels, area, 2, 0), checkerLight);
    EXPECT_EQ(At(pixels, area, checkerSquare, 0), checkerDark);
    EXPECT_EQ(At(pixels, area, 0, checkerSquare), checkerDark);
    EXPECT_EQ(At(pixels, area, checkerSquare, checkerSquare), checkerLight);
}

TEST(ViewComposition, ScrolledViewsShowTheScrolledPart) {
    const Image8 image = Pixels(4, 1, 3, {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40});
    std::vector<uint32_t> pixels;
    // At 100% the view holds two of the four pixels, so a scroll of 2 is the furthest possible and
    // shows 30 (0x1E) and 40 (0x28).
    Compose(image, {2, 1}, {1, 1}, 2, pixels);
    EXPECT_EQ(pixels.at(0), 0x1E1E1Eu);
    EXPECT_EQ(pixels.at(1), 0x282828u);
}

TEST(ViewComposition, WithoutAnImageOnlyBackground) {
    std::vector<uint32_t> pixels;
    ComposeView(Image8{}, ImageDescription{}, MapView({0, 0}, {3, 2}, {1, 1}, 0, 0), {3, 2},
                background, pixels);
    EXPECT_EQ(pixels, std::vector<uint32_t>(6, background));
}

} // namespace
