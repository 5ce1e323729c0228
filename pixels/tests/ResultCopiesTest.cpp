// The filtered region into the preview: mixing through the mask, the rows and columns used
// below 100%, the blocks above it, and the layer planes alongside the colour.
#include <gtest/gtest.h>

#include <vector>

#include "pixels/ResultCopies.h"

namespace {

TEST(BlendThroughMask, EachPartIsTheNearestInteger) {
    struct Case {
        uint8_t mask, unfiltered, filtered, expected;
    };
    const Case cases[] = {
        {128, 0, 255, 128},  {128, 255, 0, 127}, {64, 200, 100, 175}, {1, 10, 250, 11},
        {254, 10, 250, 249}, {0, 37, 200, 37},   {255, 37, 200, 200}, {255, 255, 255, 255},
    };
    for (const Case& c : cases) {
        uint8_t preview[3] = {c.unfiltered, c.unfiltered, c.unfiltered};
        const uint8_t filtered[3] = {c.filtered, c.filtered, c.filtered};
        BlendThroughMask(preview, filtered, &c.mask, 3);
        for (const uint8_t byte : preview) {
            EXPECT_EQ(byte, c.expected)
                << int(c.mask) << " " << int(c.unfiltered) << " " << int(c.filtered);
        }
    }
    // Never above 255, for every mask and pair of bytes.
    for (int m = 0; m < 256; m += 3) {
        for (int d = 0; d < 256; d += 5) {
            for (int s = 0; s < 256; s += 7) {
                uint8_t preview = uint8_t(d);
                const uint8_t filtered = uint8_t(s), mask = uint8_t(m);
                BlendThroughMask(&preview, &filtered, &mask, 1);
                const double exact = ((255.0 - m) * d + double(m) * s) / 255.0;
                EXPECT_NEAR(preview, exact, 1.0) << m << " " << d << " " << s;
            }
        }
    }
}

// A filtered region of one-byte "colour" plus one plane byte per pixel, value by position.
struct Region {
    PreviewRect rect;
    int32_t pixelBytes;
    std::vector<uint8_t> pixels;
    uint8_t At(int32_t row, int32_t column, int32_t byte) const {
        return pixels[size_t(((row - rect.top) * (rect.right - rect.left) + column - rect.left) *
                                 pixelBytes +
                             byte)];
    }
};

Region MakeRegion(PreviewRect rect, int32_t pixelBytes) {
    Region region{rect, pixelBytes, {}};
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            for (int32_t b = 0; b < pixelBytes; ++b) {
                region.pixels.push_back(uint8_t(y * 7 + x * 3 + b * 101));
            }
        }
    }
    return region;
}

TEST(CopyFilteredRegion, HalfSizeUsesEveryOtherRowAndColumn) {
    // View from row 100, column 40, at R = 2; the region starts one row and five columns in
    // and is 9 columns wide: rows 102, 104, ..., 150 land in preview rows 1 to 25, columns 45,
    // 47, ..., 53 in preview columns 2 to 5.
    const PreviewRect view{100, 40, 160, 70};
    const Region region = MakeRegion({101, 45, 152, 54}, 2);
    const int32_t width = 15, height = 30;
    std::vector<uint8_t> image(size_t(width * height), 0), plane(size_t(width * height), 0);
    const PreviewPlaneTarget target{plane.data(), 1};
    const PreviewBuffers preview{image.data(), width, 1, &target, 1, width};

    CopyFilteredRegion({region.pixels.data(), 9 * 2, 2}, nullptr, 0, region.rect, view, {1, 2},
                       preview);

    for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            const bool filtered = py >= 1 && py <= 25 && px >= 2 && px < 6;
            const int32_t y = 100 + 2 * py, x = 45 + 2 * (px - 2);
            EXPECT_EQ(image[size_t(py * width + px)], filtered ? region.At(y, x, 0) : 0)
                << py << "," << px;
            EXPECT_EQ(plane[size_t(py * width + px)], filtered ? region.At(y, x, 1) : 0)
                << py << "," << px;
        }
    }
}

TEST(CopyFilteredRegion, FourHundredPercentFillsBlocksInEveryPlane) {
    const PreviewRect view{10, 20, 16, 26}; // 6 x 6 image pixels, 24 x 24 preview pixels
    const Region region = MakeRegion({11, 22, 14, 25}, 4);
    const int32_t m = 4, width = 24, rowBytes = width * 3;
    std::vector<uint8_t> image(size_t(rowBytes * width), 0), alpha(size_t(width * width), 0);
    const PreviewPlaneTarget target{alpha.data(), 3};
    const PreviewBuffers preview{image.data(), rowBytes, 3, &target, 1, width};

    CopyFilteredRegion({region.pixels.data(), 3 * 4, 4}, nullptr, 0, region.rect, view, {m, 1},
                       preview);

    for (int32_t py = 0; py < width; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            const int32_t y = 10 + py / m, x = 20 + px / m;
            const bool filtered = y >= 11 && y < 14 && x >= 22 && x < 25;
            for (int32_t b = 0; b < 3; ++b) {
                EXPECT_EQ(image[size_t(py * rowBytes + px * 3 + b)],
                          filtered ? region.At(y, x, b) : 0)
                    << py << "," << px;
            }
            EXPECT_EQ(alpha[size_t(py * width + px)], filtered ? region.At(y, x, 3) : 0)
                << py << "," << px;
        }
    }
}

TEST(CopyFilteredRegion, MixesThroughTheMaskPerDeliveredPixel) {
    // 200%: two pixels of one row; the mask keeps the first unfiltered and takes the second.
    const PreviewRect view{0, 0, 1, 2};
    const uint8_t filtered[] = {200, 100};
    const uint8_t mask[] = {0, 255};
    std::vector<uint8_t> image = {7, 7, 9, 9, 7, 7, 9, 9};
    const PreviewBuffers preview{image.data(), 4, 1, nullptr, 0, 4};

    CopyFilteredRegion({filtered, 2, 1}, mask, 2, {0, 0, 1, 2}, view, {2, 1}, preview);

    EXPECT_EQ(image, (std::vector<uint8_t>{7, 7, 100, 100, 7, 7, 100, 100}));
}

TEST(CopyResultPlaneRow, ReducedRowTakesEveryRthPixelAndMask) {
    // R = 3, P = 2: plane bytes at the odd places; three preview bytes.
    const uint8_t delivered[] = {0, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 15, 0, 16};
    const uint8_t mask[] = {255, 0, 0, 0, 0, 0, 128};
    uint8_t preview[4] = {50, 50, 50, 99};
    CopyResultPlaneRow(delivered + 1, preview, mask, {1, 3}, 3, 2, 4);
    EXPECT_EQ(preview[0], 10);
    EXPECT_EQ(preview[1], 50);
    EXPECT_EQ(preview[2], 33); // (127 x 50) / 255 rounds to 25, (128 x 16) / 255 to 8
    EXPECT_EQ(preview[3], 99);
}

} // namespace
