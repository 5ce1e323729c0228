/*
 * Checks the arithmetic that places an image in the view: the zoom steps and the fit, centring and
 * scrolling, the scroll bars, and the way between window pixels and image columns. Zooms are
 * fractions, so expected values can be exact. MapView combines image size, view size, zoom and
 * scroll into one mapping, and the conversion functions work from that mapping or its origin. No
 * window is needed.
 */
#include "host/desktop/ViewGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(ViewGeometry, ZoomStepsGoUpAndDownFromAnyZoom) {
    struct Case {
        Zoom from;
        Zoom in;
        Zoom out;
    };
    const Case cases[] = {
        {{1, 1}, {2, 1}, {2, 3}},    // a step
        {{3, 4}, {1, 1}, {2, 3}},    // between steps, as after a fit
        {{16, 1}, {16, 1}, {12, 1}}, // the largest stays
        {{1, 16}, {1, 12}, {1, 16}}, // the smallest stays
        {{2, 4}, {2, 3}, {1, 3}},    // an unreduced fraction of a step
    };
    // Each direction goes to the nearest step beyond the current value, even from between two
    // steps. Fractions count by value: 2/4 is the step 1/2, so it moves on to 2/3 or 1/3 and does
    // not stop at 1/2.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.numerator) + "/" + std::to_string(c.from.denominator));
        EXPECT_EQ(ZoomInFrom(c.from), c.in);
        EXPECT_EQ(ZoomOutFrom(c.from), c.out);
    }
    EXPECT_FALSE(CanZoomIn(Zoom{16, 1}));
    EXPECT_TRUE(CanZoomIn(Zoom{15, 1}));
    EXPECT_FALSE(CanZoomOut(Zoom{1, 16}));
    EXPECT_TRUE(CanZoomOut(Zoom{1, 15}));
}

TEST(ViewGeometry, FitTakesTheTighterSideWithinTheSteps) {
    // The smaller of the two side ratios wins: 200/400 against 200/200 gives 1/2, and 400/100
    // against 600/300 gives 2. Ratios of 90 and 1/320 are then held to 16 and 1/16.
    EXPECT_EQ(FitZoom({400, 200}, {200, 200}), (Zoom{1, 2}));   // width decides
    EXPECT_EQ(FitZoom({100, 300}, {400, 600}), (Zoom{2, 1}));   // height decides, scaled up
    EXPECT_EQ(FitZoom({10, 10}, {900, 900}), (Zoom{16, 1}));    // at most the largest step
    EXPECT_EQ(FitZoom({32000, 10}, {100, 100}), (Zoom{1, 16})); // at least the smallest
    EXPECT_EQ(FitZoom({0, 0}, {100, 100}), actualSize);         // nothing to fit
}

TEST(ViewGeometry, PermilleRoundsToTenthsOfAPercent) {
    EXPECT_EQ(ZoomPermille({1, 1}), 1000);
    EXPECT_EQ(ZoomPermille({1, 3}), 333);
    // 2000 / 3 is 666.67 and rounds up to 667, where cutting it off would give 666.
    EXPECT_EQ(ZoomPermille({2, 3}), 667);
    EXPECT_EQ(ZoomPermille({16, 1}), 16000);
}

TEST(ViewGeometry, SmallImagesAreCentredAndLargeOnesScroll) {
    // At 200% the image is 200 x 100, so the margins are (300 - 200) / 2 = 50 and (250 - 100) / 2
    // = 75. The requested scroll of 40 has no effect, as nothing overflows.
    const ViewMapping centred = MapView({100, 50}, {300, 250}, {2, 1}, 40, 40);
    EXPECT_EQ(centred.shown.width, 200);
    EXPECT_EQ(centred.shown.height, 100);
    EXPECT_EQ(centred.originX, 50);
    EXPECT_EQ(centred.originY, 75);
    EXPECT_EQ(centred.scrollMax.width, 0);

    // Now 200 columns meet a view of 150, so up to 50 can be scrolled. The origin is the negated
    // scroll, held between -50 and 0.
    const ViewMapping scrolled = MapView({100, 50}, {150, 250}, {2, 1}, 30, 0);
    EXPECT_EQ(scrolled.originX, -30);
    EXPECT_EQ(scrolled.scrollMax.width, 50);
    EXPECT_EQ(MapView({100, 50}, {150, 250}, {2, 1}, 500, 0).originX, -50); // clamped
    EXPECT_EQ(MapView({100, 50}, {150, 250}, {2, 1}, -5, 0).originX, 0);
}

TEST(ViewGeometry, ScrollBarsShowOnlyWhereTheImageOverflows) {
    struct Case {
        const char* name;
        ViewSize image;
        // When set, the zoom below is not used: 1000 x 800 needs no bars here but both at actual
        // size. A fit can still overflow, as 32000 columns at the smallest step of 1/16 are 2000
        // wide.
        bool fit;
        Zoom zoom;
        // One bar can call for the other. 410 rows exceed 400, and the vertical bar then leaves
        // 500 - 16 = 484 columns, too few for 495. In the same way 510 columns leave 384 rows for
        // 395.
        ViewBars bars;
    };
    // A view of 500 x 400 with 16-pixel bars.
    const Case cases[] = {
        {"fit, larger image", {1000, 800}, true, actualSize, {false, false}},
        {"fit, smaller image", {40, 28}, true, actualSize, {false, false}},
        {"fit below the smallest step", {32000, 10}, true, actualSize, {true, false}},
        {"actual size, larger image", {1000, 800}, false, actualSize, {true, true}},
        {"actual size, exactly the view", {500, 400}, false, actualSize, {false, false}},
        {"actual size, wider only", {600, 100}, false, actualSize, {true, false}},
        {"actual size, taller only", {100, 600}, false, actualSize, {false, true}},
        {"the vertical bar makes the width overflow", {495, 410}, false, actualSize, {true, true}},
        {"the horizontal bar makes the height overflow",
         {510, 395},
         false,
         actualSize,
         {true, true}},
        {"zoomed out to fit", {1000, 800}, false, {1, 2}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewBars bars = BarsNeeded(c.image, {500, 400}, {16, 16}, c.fit, c.zoom);
        EXPECT_EQ(bars.horizontal, c.bars.horizontal);
        EXPECT_EQ(bars.vertical, c.bars.vertical);
    }
    // The two bar sizes differ to show which one is taken off: a horizontal bar costs its height,
    // 400 - 17 = 383, and leaves the width alone.
    const ViewSize beside = AreaBeside({500, 400}, {16, 17}, {true, false});
    EXPECT_EQ(beside.width, 500);
    EXPECT_EQ(beside.height, 383);
}

// Every window pixel of the shown image maps to the column whose edges WindowXOf gives, at
// zooms that do not divide evenly too.
TEST(ViewGeometry, PixelsAndEdgesAgree) {
    for (const Zoom zoom : {Zoom{1, 1}, Zoom{3, 1}, Zoom{2, 3}, Zoom{1, 3}, Zoom{7, 5}}) {
        SCOPED_TRACE(std::to_string(zoom.numerator) + "/" + std::to_string(zoom.denominator));
        const int32_t width = 17;
        const ViewMapping mapping = MapView({width, 5}, {400, 400}, zoom, 0, 0);
        EXPECT_EQ(WindowXOf(mapping, width) - WindowXOf(mapping, 0), mapping.shown.width);
        for (int32_t x = mapping.originX; x < mapping.originX + mapping.shown.width; ++x) {
            const int32_t column = ImageColumnAt(mapping, x);
            ASSERT_GE(column, 0);
            ASSERT_LT(column, width);
            // A column owns the window pixels from its left edge up to, but not including, the
            // next column's. At 1/3 there are fewer pixels than columns, so some columns own none
            // and must not be returned.
            EXPECT_LE(WindowXOf(mapping, column), x);
            EXPECT_GT(WindowXOf(mapping, column + 1), x);
        }
        // Needs rounding down, not towards zero: at 300%, one pixel left of the image is -1/3 of a
        // column, which would otherwise count as column 0.
        EXPECT_LT(ImageColumnAt(mapping, mapping.originX - 1), 0);
        EXPECT_GE(ImageColumnAt(mapping, mapping.originX + mapping.shown.width), width);
    }
}

TEST(ViewGeometry, ZoomingAboutAPointKeepsItInPlace) {
    // Image x = 30.5 sits under window x = 100 at 100%; at 400% the scroll puts it there again.
    const double position = ImagePositionAt(-(61 - 200) / 2 - 0, {1, 1}, 100);
    // At 400% the image is 1600 wide and can scroll up to 1400, so MapView does not clamp this
    // value and the comparison below is a fair one.
    const int32_t scroll = ScrollKeeping(position, {4, 1}, 100);
    const ViewMapping mapping = MapView({400, 400}, {200, 200}, {4, 1}, scroll, 0);
    // The tolerance is one window pixel at 400%, as the scroll is a whole number of pixels.
    EXPECT_NEAR(ImagePositionAt(mapping.originX, mapping.zoom, 100), position, 0.25);
}

} // namespace
