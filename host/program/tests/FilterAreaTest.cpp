/*
 * Checks how the area to filter is settled from the image size, an optional rectangle and an
 * optional mask, on an image 6 wide and 4 high. Rectangles are given as top, left, bottom, right,
 * with bottom and right exclusive, while the mask's pixels are given as x, y.
 */
#include "host/program/FilterArea.h"

#include <gtest/gtest.h>

#include "host/program/JobError.h"

using veltane::host::Image8;

namespace {

// A 6 x 4 mask selecting the given pixels with the given byte.
Image8 MaskWith(std::initializer_list<std::pair<int32_t, int32_t>> selected, uint8_t value = 255) {
    Image8 mask(6, 4, 1, 0);
    for (const auto& [x, y] : selected) {
        mask.At(x, y, 0) = value;
    }
    return mask;
}

TEST(KrfhostFilterArea, WithoutRectangleOrMaskTheWholeImage) {
    EXPECT_EQ(ChooseFilterArea(6, 4, std::nullopt, nullptr), (AreaRect{0, 0, 4, 6}));
}

TEST(KrfhostFilterArea, TheRectangleGivenWhenItLiesInside) {
    const AreaRect rects[] = {{0, 0, 4, 6}, {1, 2, 3, 5}, {3, 5, 4, 6}};
    for (const AreaRect& rect : rects) {
        EXPECT_EQ(ChooseFilterArea(6, 4, rect, nullptr), rect) << DescribeRect(rect);
    }
}

TEST(KrfhostFilterArea, RectanglesReachingOutsideAreRefused) {
    // Each rectangle goes one row or column too far; the last two start right at the edge.
    const AreaRect rects[] = {{0, 0, 5, 6}, {0, 0, 4, 7}, {4, 0, 5, 6}, {0, 6, 4, 7}};
    for (const AreaRect& rect : rects) {
        EXPECT_THROW(ChooseFilterArea(6, 4, rect, nullptr), JobError) << DescribeRect(rect);
    }
}

TEST(KrfhostFilterArea, TheMasksBoundingBoxWithoutARectangle) {
    struct Case {
        Image8 mask;
        AreaRect area;
    };
    // In the last case x runs from 1 to 4 and y from 1 to 3, which gives {1, 1, 4, 5}.
    const Case cases[] = {
        {MaskWith({{2, 1}}), {1, 2, 2, 3}},
        {MaskWith({{2, 1}}, 1), {1, 2, 2, 3}}, // any non-zero byte selects
        {MaskWith({{0, 3}, {5, 0}}), {0, 0, 4, 6}},
        {MaskWith({{1, 2}, {4, 1}, {3, 3}}), {1, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseFilterArea(6, 4, std::nullopt, &c.mask), c.area);
    }
}

TEST(KrfhostFilterArea, WithBothTheRectangleStandsIfTheMaskSelectsInsideIt) {
    const Image8 mask = MaskWith({{1, 1}, {5, 3}});
    EXPECT_EQ(ChooseFilterArea(6, 4, AreaRect{0, 0, 2, 3}, &mask), (AreaRect{0, 0, 2, 3}));
    // This rectangle is row 2 alone, between the selected pixels in rows 1 and 3.
    EXPECT_THROW(ChooseFilterArea(6, 4, AreaRect{2, 0, 3, 6}, &mask), JobError);
}

TEST(KrfhostFilterArea, AMaskSelectingNothingIsRefused) {
    const Image8 empty = MaskWith({});
    // EXPECT_THROW would check the type of the error but not its text.
    try {
        ChooseFilterArea(6, 4, std::nullopt, &empty);
        ADD_FAILURE() << "an empty mask was accepted";
    } catch (const JobError& error) {
        EXPECT_NE(std::string(error.what()).find("selects nothing"), std::string::npos);
    }
}

} // namespace
