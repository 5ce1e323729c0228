#include "host/desktop/ViewComposition.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t background = 0x123456;

HostImage Rgb(int32_t width, int32_t height, std::vector<uint8_t> colour,
              std::vector<uint8_t> alpha = {}) {
    HostImage image;
    image.width = width;
    image.height = height;
    image.imageMode = imageModeRgb;
    image.planeCount = 3;
    image.colour = std::move(colour);
    image.hasTransparency = !alpha.empty();
    image.alpha = std::move(alpha);
    return image;
}

uint32_t At(const std::vector<uint32_t>& pixels, ViewSize area, int32_t x, int32_t y) {
    return pixels[size_t(y) * size_t(area.width) + size_t(x)];
}

TEST(ViewComposition, OpaquePixelsAreScaledByNearestNeighbour) {
    const HostImage image = Rgb(2, 1, {255, 0, 0, 0, 0, 255});
    const ViewSize area{8, 4};
    const ViewMapping mapping = MapView({2, 1}, area, {3, 1}, 0, 0); // 6 x 3 at (1, 0)
    std::vector<uint32_t> pixels;
    ComposeView(image, mapping, area, background, pixels);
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
    HostImage image;
    image.width = 1;
    image.height = 1;
    image.imageMode = imageModeGrey;
    image.planeCount = 1;
    image.colour = {0x7B};
    std::vector<uint32_t> pixels;
    ComposeView(image, MapView({1, 1}, {1, 1}, {1, 1}, 0, 0), {1, 1}, background, pixels);
    EXPECT_EQ(pixels.at(0), 0x7B7B7Bu);
}

// Alpha 0 shows the checkerboard, 255 the colour, and values between the rounded blend; the
// squares alternate every checkerSquare window pixels from the image's corner.
TEST(ViewComposition, TransparencyShowsOverTheCheckerboard) {
    const int32_t side = 2 * checkerSquare;
    std::vector<uint8_t> colour(size_t(side) * side * 3, 0);
    std::vector<uint8_t> alpha(size_t(side) * side, 0);
    alpha[0] = 255;                                     // (0, 0): opaque black
    alpha[1] = 128;                                     // (1, 0): half black over the light square
    colour[side * 3 * checkerSquare + 3 * 0 + 0] = 255; // (0, 8): transparent red, dark square
    const HostImage image = Rgb(side, side, colour, alpha);
    const ViewSize area{side, side};
    std::vector<uint32_t> pixels;
    ComposeView(image, MapView({side, side}, area, {1, 1}, 0, 0), area, background, pixels);

    const uint32_t halfOverLight = (0 * 128 + 255 * 127 + 127) / 255; // 127
    EXPECT_EQ(At(pixels, area, 0, 0), 0x000000u);
    EXPECT_EQ(At(pixels, area, 1, 0), halfOverLight * 0x010101u);
    EXPECT_EQ(At(pixels, area, 2, 0), checkerLight);
    EXPECT_EQ(At(pixels, area, checkerSquare, 0), checkerDark);
    EXPECT_EQ(At(pixels, area, 0, checkerSquare), checkerDark);
    EXPECT_EQ(At(pixels, area, checkerSquare, checkerSquare), checkerLight);
}

TEST(ViewComposition, ScrolledViewsShowTheScrolledPart) {
    const HostImage image = Rgb(4, 1, {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40});
    const ViewSize area{2, 1};
    std::vector<uint32_t> pixels;
    ComposeView(image, MapView({4, 1}, area, {1, 1}, 2, 0), area, background, pixels);
    EXPECT_EQ(pixels.at(0), 0x1E1E1Eu);
    EXPECT_EQ(pixels.at(1), 0x282828u);
}

TEST(ViewComposition, WithoutAnImageOnlyBackground) {
    std::vector<uint32_t> pixels;
    ComposeView(HostImage{}, MapView({0, 0}, {3, 2}, {1, 1}, 0, 0), {3, 2}, background, pixels);
    EXPECT_EQ(pixels, std::vector<uint32_t>(6, background));
}

} // namespace
