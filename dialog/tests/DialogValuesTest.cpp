// Slider positions and parameter values, and the dialog state against the run record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/FilterGlobals.h"
#include "ui/DialogValues.h"

namespace {

// Positions count tenths, so 25 stands for 2.5 and 1000 for 100.0. The loop covers the whole
// slider range, because a conversion that cuts off instead of rounding could lose a step at just a
// few positions.
TEST(DialogValues, EveryPositionComesBackFromItsValue) {
    for (int16_t position = 1; position <= 1000; ++position) {
        ASSERT_EQ(PositionOfValue(ValueOfPosition(position)), position) << position;
    }
    EXPECT_EQ(ValueOfPosition(25), 2.5f);
    EXPECT_EQ(ValueOfPosition(1000), 100.0f);
    // The comparison is exact, so a result one single-precision step away from 2.3f fails.
    EXPECT_EQ(ValueOfPosition(23), 2.3f) << "the single-precision value nearest to 2.3";
}

TEST(DialogValues, TypedValuesGetTheNearestTenthHalvesUpward) {
    struct Case {
        float value;
        int16_t position;
    };
    // 0.25f is exact in binary, so its 2.5 tenths are a true half and go up to 3. 2.35f lies just
    // under the half and goes down to 23, which a product rounded to single precision could miss.
    // 1e3f gives 10000: the conversion does not stop at the slider's end of 1000.
    const Case cases[] = {
        {2.35f, 23}, // just below 2.35 in single precision
        {0.7f, 7},   {0.25f, 3}, {0.05f, 1}, {99.96f, 1000}, {1e3f, 10000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PositionOfValue(c.value), c.position) << c.value;
    }
}

TEST(DialogValues, ValuesBeyondSixteenBitsGiveTheNearestEnd) {
    // The limit has to apply before the value is narrowed, since converting a float that does not
    // fit into int16_t is undefined in C++.
    EXPECT_EQ(PositionOfValue(1e30f), INT16_MAX);
    EXPECT_EQ(PositionOfValue(-1e30f), INT16_MIN);
    EXPECT_EQ(PositionOfValue(std::numeric_limits<float>::infinity()), INT16_MAX);
}

class DialogStateMapping : public testing::Test {
protected:
    DialogStateMapping() {
        // currentGlobals and dialogState outlive each test, so both are set afresh here. The
        // destructor clears the pointer before the globals it points to go away.
        globals = {};
        currentGlobals = &globals;
        dialogState = {};
    }
    ~DialogStateMapping() override { currentGlobals = nullptr; }
    FilterGlobals globals{};
};

TEST_F(DialogStateMapping, CommitAndLoadAreInverse) {
    const int16_t qualities[] = {5, 15, 40};
    for (int16_t index = 0; index <= 2; ++index) {
        dialogState = {457, 1000, index, index, 1, 1000, 1, 1000};
        CommitDialogValues();
        EXPECT_EQ(globals.radius, 45.7f);
        EXPECT_EQ(globals.threshold, 100.0f);
        EXPECT_EQ(globals.quality, qualities[index]);
        EXPECT_EQ(globals.mode, index);

        // Emptied first, so that the positions and indexes checked below can come only from the
        // globals.
        dialogState = {};
        LoadDialogValues();
        EXPECT_EQ(dialogState.radiusPosition, 457);
        EXPECT_EQ(dialogState.thresholdPosition, 1000);
        EXPECT_EQ(dialogState.qualityIndex, index);
        EXPECT_EQ(dialogState.modeIndex, index);
    }
}

TEST_F(DialogStateMapping, UnknownValuesAndIndexesLeaveTheOtherSideAlone) {
    globals.quality = 15;
    globals.mode = 2;
    // Indexes run from 0 to 2, so 3 and -1 lie just outside at either end. Below, quality 7 is
    // none of 5, 15 and 40, and mode 3 is one past the last.
    dialogState.qualityIndex = 3;
    dialogState.modeIndex = -1;
    CommitDialogValues();
    EXPECT_EQ(globals.quality, 15);
    EXPECT_EQ(globals.mode, 2);

    dialogState.qualityIndex = 2;
    dialogState.modeIndex = 1;
    globals.quality = 7;
    globals.mode = 3;
    LoadDialogValues();
    EXPECT_EQ(dialogState.qualityIndex, 2);
    EXPECT_EQ(dialogState.modeIndex, 1);
}

TEST_F(DialogStateMapping, BothSlidersCoverATenthToAHundred) {
    SetSliderBounds();
    EXPECT_EQ(dialogState.radiusMinPosition, 1);
    EXPECT_EQ(dialogState.radiusMaxPosition, 1000);
    EXPECT_EQ(dialogState.thresholdMinPosition, 1);
    EXPECT_EQ(dialogState.thresholdMaxPosition, 1000);
}

} // namespace
