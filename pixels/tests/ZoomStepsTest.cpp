// The zoom buttons: every level from 1600% to the whole image, the extents of each step, the
// limits in both directions and the percentage texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/ZoomSteps.h"

namespace {

// Copies the text into a string, so that comparisons look at the characters and not at the address
// of the local array.
std::string TextOf(ZoomLevel level) {
    char text[zoomTextSize];
    FormatZoomText(level, text);
    return text;
}

// Percentages are cut, not rounded: 1/6 is 16% and 1/8 is 12%. Different levels may thus share a
// text, as 1/13 and 1/14 do with 7%, and 1/219 shows 0%.
TEST(ZoomText, EveryLevelShowsItsPercentage) {
    struct Case {
        ZoomLevel level;
        const char* text;
    };
    const Case cases[] = {
        {{16, 1}, "1600%"}, {{15, 1}, "1500%"}, {{3, 1}, "300%"}, {{2, 1}, "200%"},
        {{1, 1}, "100%"},   {{1, 2}, "50%"},    {{1, 3}, "33%"},  {{1, 4}, "25%"},
        {{1, 5}, "20%"},    {{1, 6}, "16%"},    {{1, 7}, "14%"},  {{1, 8}, "12%"},
        {{1, 9}, "11%"},    {{1, 10}, "10%"},   {{1, 11}, "9%"},  {{1, 12}, "8%"},
        {{1, 13}, "7%"},    {{1, 14}, "7%"},    {{1, 15}, "6%"},  {{1, 219}, "0%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextOf(c.level), c.text) << c.level.magnification << "/" << c.level.reduction;
    }
}

// A 200 x 150 area over a 2000 x 1000 image: the whole image fits at R = 11.
const ZoomArea area{200, 150, 2000, 1000};
// 1600% at one end; at the other 2000 / 200 + 1 = 11, which exceeds the 1000 / 150 + 1 = 7 the
// height needs.
const ZoomLimits limits{16, 11};

// Presses the button until a step no longer moves. The texts record each level arrived at, so the
// list begins with 10% and the starting 9% is absent.
TEST(ZoomIn, FromTheWholeImageUpTo1600Percent) {
    ZoomLevel level{1, 11};
    std::vector<std::string> texts;
    for (;;) {
        const ZoomStep step = ZoomInStep(level, limits, area);
        if (!step.moved) {
            // Pressed at the limit: the level stays, and the button disables itself.
            EXPECT_EQ(step.level, level);
            EXPECT_TRUE(step.reachedLimit);
            break;
        }
        ASSERT_LE(texts.size(), 30u) << "the zoom-in never stops";
        const ZoomLevel next = step.level;
        // The level before the press decides the branch. The step from 50% to 100% therefore still
        // counts as a reduction and gets the plain area, 200 x 150.
        if (level.reduction > 1) {
            EXPECT_EQ(next, (ZoomLevel{1, level.reduction - 1}));
            EXPECT_EQ(step.scaling, viewScalingReduce);
            EXPECT_EQ(step.width, std::min(200 * next.reduction, 2000));
            EXPECT_EQ(step.height, std::min(150 * next.reduction, 1000));
        } else {
            EXPECT_EQ(next, (ZoomLevel{level.magnification + 1, 1}));
            EXPECT_EQ(step.scaling, viewScalingMagnify);
            // The division drops the remainder, so one more image pixel is added to fill the area:
            // at 300%, 200 / 3 + 1 = 67 pixels cover 201.
            EXPECT_EQ(step.width, 200 / next.magnification + 1);
            EXPECT_EQ(step.height, 150 / next.magnification + 1);
        }
        // The limit is reported by the step that arrives at 1600%, before any press fails to move.
        EXPECT_EQ(step.reachedLimit, next.magnification == 16) << TextOf(next);
        texts.push_back(TextOf(next));
        level = next;
    }
    const std::vector<std::string> expected = {
        "10%",   "11%",   "12%",   "14%",   "16%",   "20%",   "25%",  "33%",  "50%",
        "100%",  "200%",  "300%",  "400%",  "500%",  "600%",  "700%", "800%", "900%",
        "1000%", "1100%", "1200%", "1300%", "1400%", "1500%", "1600%"};
    EXPECT_EQ(texts, expected);
}

TEST(ZoomOut, From1600PercentDownToTheWholeImage) {
    ZoomLevel level{16, 1};
    int32_t steps = 0;
    for (;;) {
        const ZoomStep step = ZoomOutStep(level, limits, area);
        if (!step.moved) {
            EXPECT_EQ(step.level, level);
            EXPECT_TRUE(step.reachedLimit);
            break;
        }
        // Counted after the check for a step that did not move, so the last, idle press is left
        // out.
        ASSERT_LE(++steps, 30) << "the zoom-out never stops";
        if (level.magnification > 1) {
            // Magnify also when the step lands on 100%.
            EXPECT_EQ(step.level, (ZoomLevel{level.magnification - 1, 1}));
            EXPECT_EQ(step.scaling, viewScalingMagnify);
            EXPECT_EQ(step.width, 200 / step.level.magnification + 1);
            EXPECT_FALSE(step.reachedLimit);
        } else {
            EXPECT_EQ(step.level, (ZoomLevel{1, level.reduction + 1}));
            EXPECT_EQ(step.scaling, viewScalingReduce);
            // Only the step from 1/10 to 1/11 reports the limit here.
            EXPECT_EQ(step.reachedLimit, step.level.reduction == 11);
        }
        level = step.level;
    }
    EXPECT_EQ(level, (ZoomLevel{1, 11}));
    // 15 steps from 1600% to 100%, then 10 from 100% to 1/11.
    EXPECT_EQ(steps, 15 + 10);
}

TEST(ZoomSteps, HundredPercentExtentDependsOnTheWayThere) {
    // From 200% the extent is the area plus one; from 50% the area itself.
    const ZoomStep fromAbove = ZoomOutStep({2, 1}, limits, area);
    EXPECT_EQ(fromAbove.level, (ZoomLevel{1, 1}));
    EXPECT_EQ(fromAbove.width, 201);
    EXPECT_EQ(fromAbove.height, 151);
    const ZoomStep fromBelow = ZoomInStep({1, 2}, limits, area);
    EXPECT_EQ(fromBelow.level, (ZoomLevel{1, 1}));
    EXPECT_EQ(fromBelow.width, 200);
    EXPECT_EQ(fromBelow.height, 150);
}

// At 120 x 90 the whole image already fits in the area, so the reduction limit is 1 and a press at
// 100% leaves the level where it is.
TEST(ZoomSteps, ASmallImageCannotBeReduced) {
    const ZoomArea small{200, 150, 120, 90};
    const ZoomLimits smallLimits{16, 1};
    const ZoomStep out = ZoomOutStep({1, 1}, smallLimits, small);
    EXPECT_FALSE(out.moved);
    EXPECT_TRUE(out.reachedLimit);
    // Reduced extents are capped at the image.
    const ZoomStep reduced = ZoomOutStep({1, 1}, {16, 3}, {200, 150, 450, 250});
    // At reduction 2 the area spans 400 x 300 image pixels; the width fits within 450, the height
    // is cut to 250.
    EXPECT_EQ(reduced.width, 400);
    EXPECT_EQ(reduced.height, 250);
}

} // namespace
