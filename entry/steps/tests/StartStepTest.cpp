/*
 * Checks the first request StartStep makes of the host: one row at the top of the filter area, all
 * planes at once, and the mask row when there is a mask. The cases vary the plane count and the
 * mask.
 */
#include <gtest/gtest.h>

#include "entry/RunSteps.h"
#include "entry/steps/tests/StepFixture.h"

namespace {

// A marker that differs from the filter area, so a write to the mask rectangle shows.
constexpr HostRect untouchedRect{-9, -9, -9, -9};

struct StartCase {
    const char* name;
    int16_t planeCount;
    bool hasMask;
};

class StartRequests : public StepFixture, public testing::WithParamInterface<StartCase> {};

TEST_P(StartRequests, AskForTheFirstRowOfEveryPlane) {
    record.planeCount = GetParam().planeCount;
    record.hasMask = GetParam().hasMask;
    record.filterRect = {5, 7, 40, 30};
    record.maskRect = untouchedRect;

    StartStep(&globals);

    EXPECT_EQ(record.sourceFirstPlane, 0);
    EXPECT_EQ(record.destFirstPlane, 0);
    // Plane numbers are inclusive and start at 0, so three planes end at 2.
    EXPECT_EQ(record.sourceLastPlane, GetParam().planeCount - 1);
    EXPECT_EQ(record.destLastPlane, GetParam().planeCount - 1);
    // Bottom is exclusive: the area's top of 5 gives rows 5 to 6, a single row, at the full width
    // from 7 to 30.
    for (const HostRect& rect : {record.sourceRect, record.destRect}) {
        EXPECT_EQ(rect.top, 5);
        EXPECT_EQ(rect.left, 7);
        EXPECT_EQ(rect.bottom, 6);
        EXPECT_EQ(rect.right, 30);
    }
    EXPECT_EQ(record.sourcePadding, -1);
    EXPECT_EQ(record.destPadding, -1);
    EXPECT_EQ(record.maskPadding, -1);
    // Without a mask the step must leave the mask rectangle alone.
    const HostRect expectedMask = GetParam().hasMask ? HostRect{5, 7, 6, 30} : untouchedRect;
    EXPECT_EQ(record.maskRect.top, expectedMask.top);
    EXPECT_EQ(record.maskRect.left, expectedMask.left);
    EXPECT_EQ(record.maskRect.bottom, expectedMask.bottom);
    EXPECT_EQ(record.maskRect.right, expectedMask.right);
    EXPECT_EQ(globals.result, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, StartRequests,
                         testing::Values(StartCase{"ThreePlanes", 3, false},
                                         StartCase{"OnePlaneWithAMask", 1, true},
                                         StartCase{"FourPlanesWithAMask", 4, true}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
