// Edge marking and painting over one band.
#include <gtest/gtest.h>

#include <vector>

#include "engine/EdgeModes.h"
#include "engine/reference/ReferenceEngine.h"

namespace {

using EdgeMarker = void (*)(uint8_t* const*, uint8_t* const*, int32_t, int32_t, int32_t, float,
                            int32_t);

struct Marker {
    const char* name;
    EdgeMarker mark;
};

const Marker markers[] = {{"engine", &MarkEdges}, {"reference", &reference::MarkEdges}};

// A band of interleaved pixels with its edge scratch rows.
struct Band {
    int32_t rows;
    int32_t width;
    int32_t planes;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<uint8_t>> scratch;

    Band(int32_t rows, int32_t width, int32_t planes, uint8_t fill)
        : rows(rows), width(width), planes(planes),
          pixels(rows, std::vector<uint8_t>(width * planes, fill)),
          scratch(rows, std::vector<uint8_t>(width, 99)) {}

    void Mark(const Marker& marker, float edgeLimit, int32_t mode) {
        std::vector<uint8_t*> dest;
        std::vector<uint8_t*> edges;
        for (int32_t i = 0; i < rows; ++i) {
            dest.push_back(pixels[i].data());
            edges.push_back(scratch[i].data());
        }
        marker.mark(dest.data(), edges.data(), rows, width, planes, edgeLimit, mode);
    }
    uint8_t* Pixel(int32_t y, int32_t x) { return pixels[y].data() + x * planes; }
};

std::vector<uint8_t> Repeat(uint8_t value, int32_t n) {
    return std::vector<uint8_t>(n, value);
}

TEST(MarkEdges, SumEqualToTheLimitIsNoEdgeAndOneMoreIs) {
    // Three planes differing by 10, 10 and 5 from the right neighbour: a sum of 225. Edge limit
    // 224.6 rounds to E = 225; 223.6 to 224.
    struct LimitCase {
        float edgeLimit;
        bool edge;
    };
    const LimitCase cases[] = {{224.6f, false}, {223.6f, true}};
    for (const Marker& marker : markers) {
        for (const LimitCase& c : cases) {
            Band band(2, 3, 3, 100);
            band.Pixel(0, 1)[0] = 110;
            band.Pixel(0, 1)[1] = 110;
            band.Pixel(0, 1)[2] = 105;
            band.Mark(marker, c.edgeLimit, 2);
            // (0, 0) differs from its right neighbour by 225; (0, 1) from its right and its lower
            // neighbour by 225 each; (0, 2) is in the last column and not tested.
            EXPECT_EQ(band.scratch[0][0] == 255, c.edge) << marker.name << " " << c.edgeLimit;
            EXPECT_EQ(band.scratch[0][1] == 255, c.edge) << marker.name << " " << c.edgeLimit;
            EXPECT_EQ(band.scratch[0][2], 0) << marker.name;
        }
    }
}

TEST(MarkEdges, EdgeOnlyTurnsAFlatBandBlackInEveryPlane) {
    for (const Marker& marker : markers) {
        Band band(4, 5, 5, 177);
        band.Mark(marker, 0.0f, 1);
        for (const auto& row : band.pixels) {
            EXPECT_EQ(row, Repeat(0, 25)) << marker.name;
        }
    }
}

TEST(MarkEdges, OverlayPaintsEdgesWhiteAndKeepsTheRest) {
    for (const Marker& marker : markers) {
        Band band(3, 4, 2, 40);
        // A vertical step between columns 1 and 2 in plane 1 only.
        for (int32_t y = 0; y < 3; ++y) {
            band.Pixel(y, 2)[1] = 90;
            band.Pixel(y, 3)[1] = 90;
        }
        const auto before = band.pixels;
        band.Mark(marker, 104.0f, 2);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 4; ++x) {
                const bool edge = x == 1 && y < 2; // the last row is not tested
                for (int32_t c = 0; c < 2; ++c) {
                    const uint8_t expected = edge ? 255 : before[y][x * 2 + c];
                    EXPECT_EQ(band.Pixel(y, x)[c], expected)
                        << marker.name << " " << y << "," << x << "," << c;
                }
            }
        }
    }
}

TEST(MarkEdges, EdgeOnlyPaintsWhiteLinesOnBlack) {
    for (const Marker& marker : markers) {
        Band band(3, 3, 1, 10);
        band.Pixel(1, 1)[0] = 200; // differs from right and below, and (0, 1) and (1, 0) from it
        band.Mark(marker, 104.0f, 1);
        const std::vector<std::vector<uint8_t>> expected = {
            {0, 255, 0},
            {255, 255, 0},
            {0, 0, 0},
        };
        EXPECT_EQ(band.pixels, expected) << marker.name;
    }
}

TEST(MarkEdges, BandsWithoutATestablePixelMarkNothing) {
    // One row: nothing below; one column: nothing to the right.
    const int32_t shapes[][2] = {{1, 6}, {5, 1}};
    for (const Marker& marker : markers) {
        for (const auto& shape : shapes) {
            Band band(shape[0], shape[1], 3, 0);
            for (int32_t y = 0; y < band.rows; ++y) {
                for (int32_t x = 0; x < band.width; ++x) {
                    band.Pixel(y, x)[0] = static_cast<uint8_t>((x + y) % 2 == 0 ? 0 : 255);
                }
            }
            band.Mark(marker, 0.0f, 1);
            for (const auto& row : band.pixels) {
                EXPECT_EQ(row, Repeat(0, band.width * 3)) << marker.name;
            }
            for (const auto& row : band.scratch) {
                EXPECT_EQ(row, Repeat(0, band.width)) << marker.name;
            }
        }
    }
}

} // namespace
