/*
 * Checks the helpers that set the rectangles a filter requests from its host. Emptying collapses
 * the height, ending zeroes the source and destination, and the first-row request selects one row
 * of the filter area across all planes.
 */
#include "entry/steps/RegionRequests.h"

#include <gtest/gtest.h>

#include "contract/HostRecord.h"

namespace {

// Compares field by field, so a failure names the edge that differs.
void ExpectRect(const HostRect& rect, HostRect expected) {
    EXPECT_EQ(rect.top, expected.top);
    EXPECT_EQ(rect.left, expected.left);
    EXPECT_EQ(rect.bottom, expected.bottom);
    EXPECT_EQ(rect.right, expected.right);
}

// An empty request has bottom equal to top: {3, 4, 9, 12} becomes {3, 4, 3, 12}. The mask
// rectangle stays as it was.
TEST(RegionRequests, EmptyingKeepsTopLeftAndRight) {
    HostFilterRecord record{};
    record.sourceRect = {3, 4, 9, 12};
    record.destRect = {2, 5, 8, 11};
    record.maskRect = {1, 1, 6, 6};
    EmptyRegionRequests(&record);
    ExpectRect(record.sourceRect, {3, 4, 3, 12});
    ExpectRect(record.destRect, {2, 5, 2, 11});
    ExpectRect(record.maskRect, {1, 1, 6, 6});
}

TEST(RegionRequests, EndingZeroesSourceAndDestination) {
    HostFilterRecord record{};
    record.sourceRect = {3, 4, 9, 12};
    record.destRect = {2, 5, 8, 11};
    record.maskRect = {1, 1, 6, 6};
    EndRegionRequests(&record);
    ExpectRect(record.sourceRect, {0, 0, 0, 0});
    ExpectRect(record.destRect, {0, 0, 0, 0});
    ExpectRect(record.maskRect, {1, 1, 6, 6});
}

TEST(RegionRequests, FirstRowOfTheFilterArea) {
    HostFilterRecord record{};
    record.planeCount = 2;
    // A negative top shows that the row is counted from the area's own edge: -3 to -2.
    record.filterRect = {-3, 0, 4, 5};
    record.sourcePadding = 7;
    RequestFirstRow(&record);
    ExpectRect(record.sourceRect, {-3, 0, -2, 5});
    ExpectRect(record.destRect, {-3, 0, -2, 5});
    EXPECT_EQ(record.sourceLastPlane, 1);
    EXPECT_EQ(record.destLastPlane, 1);
    EXPECT_EQ(record.sourcePadding, 7);
}

} // namespace
