// The source copies: a sampled view split into colour and layer planes, and magnified rows
// repeated into blocks, each written only where the view lies.
#include <gtest/gtest.h>

#include <vector>

#include "pixels/PreviewPlaneRanges.h"
#include "pixels/SourceCopies.h"

namespace {

// Delivered pixel (k, j), byte b: a value that tells all three apart.
uint8_t DeliveredByte(int32_t k, int32_t j, int32_t b) {
    return uint8_t(k * 40 + j * 6 + b);
}

std::vector<uint8_t> Delivered(int32_t rows, int32_t columns, int32_t pixelBytes,
                               int32_t rowStride) {
    std::vector<uint8_t> pixels(size_t(rows) * size_t(rowStride), 0xEE);
    for (int32_t k = 0; k < rows; ++k) {
        for (int32_t j = 0; j < columns; ++j) {
            for (int32_t b = 0; b < pixelBytes; ++b) {
                pixels[size_t(k * rowStride + j * pixelBytes + b)] = DeliveredByte(k, j, b);
            }
        }
    }
    return pixels;
}

TEST(PreviewPlaneRange, LayerPlanesFollowTheColourPlanes) {
    struct Case {
        const char* what;
        bool floating;
        LayerPlaneCounts layer;
        PlaneRange expected;
    };
    const Case cases[] = {
        {"flat image", false, {0, 0, 0, 0}, {0, 2}},
        {"layer without planes of its own", false, {3, 0, 0, 0}, {0, 2}},
        {"transparency and two masks", false, {3, 1, 2, 0}, {0, 5}},
        {"every kind", false, {3, 1, 1, 2}, {0, 6}},
        {"floating selection", true, {3, 1, 2, 0}, {0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreviewPlaneRange(3, c.floating, c.layer), c.expected) << c.what;
        EXPECT_EQ(CarriesLayerPlanes(c.floating, c.layer), c.expected.last != 2) << c.what;
    }
    EXPECT_EQ(PixelBytesOf({0, 5}), 6);
}

TEST(CopySampledView, SplitsColourTransparencyAndMasks) {
    // Three colour planes, transparency, two masks: P = 6, planes from bytes 3, 4 and 5. The
    // host's rows carry one more pixel than the view reads.
    const int32_t rows = 4, columns = 5, pixelBytes = 6, stride = (columns + 1) * pixelBytes;
    const std::vector<uint8_t> source = Delivered(rows, columns + 1, pixelBytes, stride);
    std::vector<uint8_t> image(size_t(rows * columns * 3) + 7, 0x11);
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(rows * columns + 3, 0x22));
    const PreviewPlaneTarget targets[] = {
        {planes[0].data(), 3}, {planes[1].data(), 4}, {planes[2].data(), 5}};
    const PreviewBuffers preview{image.data(), columns * 3, 3, targets, 3, columns};

    CopySampledView({source.data(), stride, pixelBytes}, preview, rows, columns);

    for (int32_t k = 0; k < rows; ++k) {
        for (int32_t j = 0; j < columns; ++j) {
            for (int32_t b = 0; b < 3; ++b) {
                EXPECT_EQ(image[size_t((k * columns + j) * 3 + b)], DeliveredByte(k, j, b));
            }
            for (int32_t p = 0; p < 3; ++p) {
                EXPECT_EQ(planes[size_t(p)][size_t(k * columns + j)], DeliveredByte(k, j, 3 + p));
            }
        }
    }
    // Nothing past the view is touched.
    EXPECT_EQ(image[size_t(rows * columns * 3)], 0x11);
    EXPECT_EQ(planes[0][size_t(rows * columns)], 0x22);
}

TEST(ExpandViewRow, EachPixelBecomesAnMByMBlock) {
    // 300%: one delivered row of 4 pixels (P = 4: RGB and transparency) into view row 1.
    const int32_t m = 3, pixels = 4, pixelBytes = 4;
    const int32_t width = pixels * m, rowBytes = width * 3;
    const std::vector<uint8_t> source = Delivered(1, pixels, pixelBytes, pixels * pixelBytes);
    std::vector<uint8_t> image(size_t(rowBytes * m * 3), 0x11);
    std::vector<uint8_t> alpha(size_t(width * m * 3), 0x22);
    const PreviewPlaneTarget target{alpha.data(), 3};
    const PreviewBuffers preview{image.data(), rowBytes, 3, &target, 1, width};

    ExpandViewRow(source.data(), pixelBytes, preview, 1, pixels, m);

    for (int32_t y = 0; y < m * 3; ++y) {
        const bool written = y >= m && y < 2 * m;
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t b = 0; b < 3; ++b) {
                EXPECT_EQ(image[size_t(y * rowBytes + x * 3 + b)],
                          written ? DeliveredByte(0, x / m, b) : 0x11)
                    << y << "," << x;
            }
            EXPECT_EQ(alpha[size_t(y * width + x)], written ? DeliveredByte(0, x / m, 3) : 0x22)
                << y << "," << x;
        }
    }
}

} // namespace
