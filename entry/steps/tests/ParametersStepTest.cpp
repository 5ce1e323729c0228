/*
 * Checks what ParametersStep does with the parameter handle in the record: a missing block is
 * created with the defaults, which also go into the working values, and an existing one is left as
 * it is. The step also sets inDialog, unless the allocation failed.
 */
#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/tests/StepFixture.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"

namespace {

using ParametersStepRun = StepFixture;

TEST_F(ParametersStepRun, FirstCallCreatesTheDefaultsAndAsksForTheDialog) {
    globals.radius = 77.0f;
    ParametersStep(&globals);

    EXPECT_EQ(globals.result, noError);
    ASSERT_NE(record.parameters, nullptr);
    // Two floats and two 16-bit integers: 4 + 4 + 2 + 2 = 12 bytes.
    EXPECT_EQ(GetHandleSize(record.parameters), 12);
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_EQ(Block().threshold, 25.0f);
    EXPECT_EQ(Block().quality, 5);
    EXPECT_EQ(Block().mode, 0);
    EXPECT_EQ(globals.radius, 3.0f);
    EXPECT_EQ(globals.threshold, 25.0f);
    EXPECT_EQ(globals.quality, 5);
    EXPECT_EQ(globals.mode, 0);
    EXPECT_TRUE(globals.inDialog);
}

TEST_F(ParametersStepRun, LaterCallKeepsTheStoredValuesAndOnlyAsksForTheDialog) {
    GiveBlock({7.5f, 60.0f, 40, 2});
    const Handle kept = record.parameters;
    globals.radius = 1.5f;
    // Comes after GiveBlock, so the allocation count checked below covers the step alone.
    PluginTestReset();

    ParametersStep(&globals);

    EXPECT_EQ(globals.result, noError);
    EXPECT_EQ(record.parameters, kept);
    EXPECT_EQ(Block().radius, 7.5f);
    EXPECT_EQ(Block().threshold, 60.0f);
    EXPECT_EQ(Block().quality, 40);
    EXPECT_EQ(Block().mode, 2);
    EXPECT_EQ(globals.radius, 1.5f) << "the working values are not reloaded";
    EXPECT_TRUE(globals.inDialog);
    // Starts at -1 so that a count that was not filled in fails the check for 0.
    int32_t attempts = -1;
    PluginTestAllocationCounts(&attempts, nullptr);
    EXPECT_EQ(attempts, 0);
}

TEST_F(ParametersStepRun, AHandleWithoutBlockGetsAFreshOne) {
    char* noBlock = nullptr;
    record.parameters = &noBlock;
    ParametersStep(&globals);
    EXPECT_EQ(globals.result, noError);
    ASSERT_NE(record.parameters, &noBlock);
    EXPECT_EQ(Block().threshold, 25.0f);
}

TEST_F(ParametersStepRun, NoMemoryForTheBlock) {
    PluginTestFailNextAllocations(1);
    ParametersStep(&globals);
    EXPECT_EQ(globals.result, outOfMemoryError);
    EXPECT_EQ(record.parameters, nullptr);
    EXPECT_FALSE(globals.inDialog);
}

// The missing callback does not undo the other work, so the defaults and the dialog wish are in
// place despite the error, unlike after a failed allocation.
TEST_F(ParametersStepRun, NoAdvanceStateStillLeavesTheBlockAndTheDialogWish) {
    record.advanceStateProc = nullptr;
    ParametersStep(&globals);
    EXPECT_EQ(globals.result, missingHostFacilityError);
    ASSERT_NE(record.parameters, nullptr);
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_TRUE(globals.inDialog);
}

} // namespace
