// The advance-state check, rectangles and ticks.
#include <windows.h>

#include <gtest/gtest.h>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginTestControl.h"

namespace {

// Exercises small helpers on their own, without a dialog. The advance-state check takes a callback
// or null and answers in its low byte. The tick tests hold TickCount against the system clock,
// then swap in a clock from the test control, which stays in force until the reset.
int16_t HOST_CALL SomeAdvanceState() {
    return 0;
}

TEST(AdvanceStateCheck, LowByteTellsWhetherTheHostCanDeliver) {
    EXPECT_NE(WarnHostAdvanceStateAvailable(&SomeAdvanceState) & 0xFF, 0);
    EXPECT_EQ(WarnHostAdvanceStateAvailable(nullptr) & 0xFF, 0);
}

TEST(SetRect, StoresTheFourValuesInRecordOrder) {
    HostRect rect{1, 2, 3, 4};
    PISetRect(&rect, -5, 32767, -32768, 0);
    EXPECT_EQ(rect.top, -5);
    EXPECT_EQ(rect.left, 32767);
    EXPECT_EQ(rect.bottom, -32768);
    EXPECT_EQ(rect.right, 0);
    PISetRect(nullptr, 0, 0, 0, 0); // no record: nothing happens
}

TEST(Ticks, CountSixtyPerSecondOfTheSystemClock) {
    const ULONGLONG before = GetTickCount64();
    const int32_t ticks = TickCount();
    const ULONGLONG after = GetTickCount64();
    // The reading must lie between two clock samples converted the same way; 10,000 ms make 600
    // ticks.
    EXPECT_GE(int64_t(ticks), int64_t(before * 60 / 1000));
    EXPECT_LE(int64_t(ticks), int64_t(after * 60 / 1000));
    EXPECT_GE(TickCount() - ticks, 0); // never falls
}

TEST(Ticks, TheTestClockAnswersUntilReset) {
    // The second argument is added after each reading; with 0 the clock stands still.
    PluginTestSetTicks(2147483646, 1);
    EXPECT_EQ(TickCount(), 2147483646);
    EXPECT_EQ(TickCount(), 2147483647);
    EXPECT_EQ(TickCount(), -2147483647 - 1); // wraps like the counter does
    PluginTestSetTicks(-5, 0);
    EXPECT_EQ(TickCount(), -5);
    EXPECT_EQ(TickCount(), -5);
    PluginTestReset();
    const ULONGLONG now = GetTickCount64();
    EXPECT_GE(int64_t(TickCount()), int64_t(now * 60 / 1000));
}

} // namespace
