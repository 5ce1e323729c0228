// The view in the image: centring and clamping at every edge, the trim to the reduction, the
// view's size in preview pixels and where a small view sits in the area.
#include <gtest/gtest.h>

#include "pixels/PreviewGeometry.h"

namespace {

// One call of CentredView and its result. The inputs go x before y, but expected is a PreviewRect,
// ordered top, left, bottom, right with the last two excluded: centre 500, 400 and 200 x 150 give
// rows 325 to 475 and columns 400 to 600.
struct CentreCase {
    const char* what;
    int32_t centreX, centreY, width, height, imageWidth, imageHeight, reduction;
    PreviewRect expected;
};

// At an edge the view is moved, not cut: centre 950 with width 200 would end at 1050, so it slides
// left to 800..1000. An image smaller than the extent shortens it to the image. A reduction R then
// trims both sides to a multiple of R, from the bottom and right: 500 x 400 at 3 becomes 498 x
// 399.
TEST(CentredView, KeepsTheExtentInsideTheImage) {
    const CentreCase cases[] = {
        {"away from the edges", 500, 400, 200, 150, 1000, 800, 1, {325, 400, 475, 600}},
        {"odd height gets its last row below",
         500,
         400,
         200,
         151,
         1000,
         800,
         1,
         {325, 400, 476, 600}},
        {"odd width gets its last column right",
         500,
         400,
         201,
         150,
         1000,
         800,
         1,
         {325, 400, 475, 601}},
        {"clamped at the right edge", 950, 400, 200, 150, 1000, 800, 1, {325, 800, 475, 1000}},
        {"clamped at the left edge", 30, 400, 200, 150, 1000, 800, 1, {325, 0, 475, 200}},
        {"clamped at the top", 500, 10, 200, 150, 1000, 800, 1, {0, 400, 150, 600}},
        {"clamped at the bottom", 500, 790, 200, 150, 1000, 800, 1, {650, 400, 800, 600}},
        {"clamped at the bottom right corner",
         999,
         799,
         201,
         151,
         1000,
         800,
         1,
         {649, 799, 800, 1000}},
        {"odd extent clamped at the bottom",
         500,
         799,
         200,
         151,
         1000,
         800,
         1,
         {649, 400, 800, 600}},
        {"an image smaller than the extent is the whole image",
         40,
         30,
         200,
         150,
         80,
         60,
         1,
         {0, 0, 60, 80}},
        {"odd image smaller than an odd extent", 20, 10, 201, 151, 41, 21, 1, {0, 0, 21, 41}},
        {"reduction trims to a multiple of R", 250, 200, 500, 400, 500, 400, 3, {0, 0, 399, 498}},
        {"reduction 2 with an odd extent", 500, 400, 401, 301, 1000, 800, 2, {250, 300, 550, 700}},
        {"centre outside the image", -50, 900, 200, 150, 1000, 800, 1, {650, 0, 800, 200}},
    };
    for (const CentreCase& c : cases) {
        EXPECT_EQ(CentredView(c.centreX, c.centreY, c.width, c.height, c.imageWidth, c.imageHeight,
                              c.reduction),
                  c.expected)
            << c.what;
    }
}

TEST(ViewPixels, MagnifiedAndReducedSizes) {
    // 200% and 300% of a 200 x 150 area over a large image: 202 x 152, then 201 x 153.
    EXPECT_EQ(ViewPixelsOf({0, 0, 76, 101}, viewScalingMagnify, 2, 1).width, 202);
    EXPECT_EQ(ViewPixelsOf({0, 0, 76, 101}, viewScalingMagnify, 2, 1).height, 152);
    EXPECT_EQ(ViewPixelsOf({0, 0, 51, 67}, viewScalingMagnify, 3, 1).width, 201);
    EXPECT_EQ(ViewPixelsOf({0, 0, 51, 67}, viewScalingMagnify, 3, 1).height, 153);
    // Reducing divides the sides: columns 6 to 504 are 498 / 3 = 166, rows 3 to 399 are 396 / 3 =
    // 132.
    EXPECT_EQ(ViewPixelsOf({3, 6, 399, 504}, viewScalingReduce, 1, 3).width, 166);
    EXPECT_EQ(ViewPixelsOf({3, 6, 399, 504}, viewScalingReduce, 1, 3).height, 132);
    // Rows are packed without padding: 202 pixels of 3 bytes take 606, though that is no multiple
    // of 4.
    EXPECT_EQ(ViewRowBytes(3, 202), 606);
    // Kept to 16 bits as the state holds them.
    EXPECT_EQ(ViewPixelsOf({0, 0, 1, 3000}, viewScalingMagnify, 16, 1).width, int16_t(48000));
}

// The limit is the larger whole quotient plus one: 2000 / 200 = 10 and 3000 / 150 = 20 give 21. An
// exact fit therefore still gets one level more, as 200 x 100 shows with 2.
TEST(MaxReduction, TheWholeImageFitsAtTheLimit) {
    struct Case {
        int32_t imageWidth, imageHeight, expected;
    };
    const Case cases[] = {
        {150, 100, 1},  {199, 149, 1},    {200, 100, 2},       {100, 150, 2},
        {1000, 300, 6}, {2000, 3000, 21}, {32767, 32767, 219},
    };
    for (const Case& c : cases) {
        const int32_t r = MaxReductionFor(c.imageWidth, c.imageHeight, 200, 150);
        EXPECT_EQ(r, c.expected) << c.imageWidth << " x " << c.imageHeight;
        EXPECT_LE(c.imageWidth / r, 200);
        EXPECT_LE(c.imageHeight / r, 150);
    }
    EXPECT_EQ(MaxReductionFor(500, 500, 0, 0), 1) << "a collapsed area divides by nothing";
}

TEST(CentringOffset, SmallViewsAreCentredLargeOnesStartAtTheEdge) {
    EXPECT_EQ(CentringOffset(200, 80), 60);
    // The spare 119 pixels do not halve evenly; the odd one goes to the far side.
    EXPECT_EQ(CentringOffset(200, 81), 59);
    EXPECT_EQ(CentringOffset(200, 200), 0);
    // A magnified view can be slightly larger than the area; the offset stays 0 and does not go
    // negative.
    EXPECT_EQ(CentringOffset(200, 202), 0);
}

TEST(Intersection, EmptyIsFourZeros) {
    EXPECT_EQ(IntersectionOf({10, 10, 100, 100}, {50, 60, 200, 80}),
              (PreviewRect{50, 60, 100, 80}));
    // The second rectangle starts at row 100, where the first ends. Ends are excluded, so touching
    // is empty, and the result is zeros, not a flat rectangle at row 100.
    EXPECT_EQ(IntersectionOf({10, 10, 100, 100}, {100, 10, 200, 100}), (PreviewRect{0, 0, 0, 0}));
    EXPECT_EQ(IntersectionOf({10, 10, 100, 100}, {0, 0, 5, 5}), (PreviewRect{0, 0, 0, 0}));
}

TEST(PreviewImageBuffer, HoldsTheLargestMagnifiedView) {
    // Both sides get the margin of 16: 150 + 16 rows by 200 + 16 columns, 3 bytes each.
    EXPECT_EQ(PreviewImageBufferSize(200, 150, 3), 166 * 216 * 3);
    // Every magnified extent, (area div M + 1) x M pixels, fits the margin of 16.
    for (int32_t m = 2; m <= largestMagnification; ++m) {
        // At M = 16 this is 13 x 16 = 208 wide and 10 x 16 = 160 high, inside 216 x 166.
        const int32_t w = (200 / m + 1) * m;
        const int32_t h = (150 / m + 1) * m;
        EXPECT_LE(w * h * 3, PreviewImageBufferSize(200, 150, 3)) << m;
        EXPECT_LE(w * 3, (200 + largestMagnification) * 3) << m;
    }
}

} // namespace
