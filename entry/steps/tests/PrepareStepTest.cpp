/*
 * Runs PrepareStep against a fake host record and checks what it leaves in the record, the globals
 * and the preview state. The cases follow the step's order: obtain the parameter block, read the
 * host's descriptor over it, load the values into the globals, then set the buffer budget and,
 * with a dialog, reserve preview memory. A failure in one stage must leave the later ones undone,
 * which the tests see from marker values still in place.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/tests/StepFixture.h"
#include "hostlib/PluginTestControl.h"
#include "scripting/tests/FakeDescriptorProcs.h"
#include "state/PreviewState.h"

namespace {

// No limit used in this file produces this value, so finding it afterwards proves that the step
// returned before it wrote the budget.
constexpr int32_t untouchedBudget = -424242;

// Starts from a three-plane image in mode 3 with a limit of 1,000,000, so a plain run gets a
// budget of 250,000.
class PrepareStepRun : public StepFixture {
protected:
    PrepareStepRun() {
        record.imageMode = 3;
        record.planeCount = 3;
        record.memoryLimit = 1000000;
        record.bufferBudget = untouchedBudget;
    }

    // The host hands in a descriptor with these entries and play-info.
    void HandDescriptor(int16_t playInfo, std::vector<FakeEntry> entries) {
        // The record receives a pointer into the fixture, so the descriptor stays valid for the
        // whole test.
        descriptors.params.playInfo = playInfo;
        descriptors.descriptor.entries = std::move(entries);
        record.descriptorParams = &descriptors.params;
    }

    FakeDescriptorHost descriptors;
};

// Creating the block is what asks for the dialog here, as no descriptor is handed in. The preview
// adds 3 * 80,000 + 100,000 = 340,000 to the quarter of the limit.
TEST_F(PrepareStepRun, WithoutParametersCreatesTheDefaultsAndReservesForTheDialog) {
    PrepareStep(&globals);

    EXPECT_EQ(globals.result, noError);
    ASSERT_NE(record.parameters, nullptr);
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_EQ(Block().quality, 5);
    EXPECT_EQ(globals.threshold, 25.0f);
    EXPECT_TRUE(globals.inDialog);
    EXPECT_EQ(record.bufferBudget, 250000 + 340000);
    EXPECT_TRUE(previewState.previewEnabled);
    EXPECT_EQ(previewState.previewPlanes, 3);
}

struct BudgetCase {
    const char* name;
    int32_t memoryLimit;
    int32_t bufferBudget;
};

class PrepareBudget : public PrepareStepRun, public testing::WithParamInterface<BudgetCase> {};

// Rounding toward zero matters for negative limits: -7 / 4 gives -1, where an arithmetic shift
// would give -2. The block is given beforehand so that no dialog is requested and no preview
// memory blurs the quarter.
TEST_P(PrepareBudget, IsAQuarterOfTheLimitTowardZero) {
    GiveBlock({3.0f, 25.0f, 5, 0});
    record.memoryLimit = GetParam().memoryLimit;
    PrepareStep(&globals);
    EXPECT_EQ(globals.result, noError);
    EXPECT_FALSE(globals.inDialog);
    EXPECT_EQ(record.bufferBudget, GetParam().bufferBudget);
    EXPECT_EQ(previewState.previewPlanes, 0) << "no preview reservation without the dialog";
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PrepareBudget,
    testing::Values(BudgetCase{"AMillion", 1000000, 250000}, BudgetCase{"MinusSeven", -7, -1},
                    BudgetCase{"Seven", 7, 1}, BudgetCase{"Three", 3, 0}, BudgetCase{"Zero", 0, 0},
                    BudgetCase{"Largest", std::numeric_limits<int32_t>::max(), 536870911},
                    BudgetCase{"Smallest", std::numeric_limits<int32_t>::min(), -536870912}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

TEST_F(PrepareStepRun, LoadsTheStoredValues) {
    GiveBlock({6.5f, 12.0f, 15, 1});
    PrepareStep(&globals);
    EXPECT_EQ(globals.radius, 6.5f);
    EXPECT_EQ(globals.threshold, 12.0f);
    EXPECT_EQ(globals.quality, 15);
    EXPECT_EQ(globals.mode, 1);
}

// ParametersStep first creates a default block and requests the dialog; play-info 0 must then
// withdraw that request. Out-of-range numbers are clamped, 250 to 100 and 0.05 to 0.1, in both the
// block and the globals.
TEST_F(PrepareStepRun, AReplayWithoutDialogTakesTheRecordedValues) {
    ParametersStep(&globals);
    ASSERT_TRUE(globals.inDialog);
    HandDescriptor(0, {{FourCharCode("Rds "), 250.0, 0},
                       {FourCharCode("Thsh"), 0.05, 0},
                       {FourCharCode("VlQy"), 0.0, FourCharCode("VQHg")}});

    PrepareStep(&globals);

    EXPECT_EQ(globals.result, noError);
    EXPECT_FALSE(globals.inDialog);
    EXPECT_EQ(Block().radius, 100.0f);
    EXPECT_EQ(Block().threshold, 0.1f);
    EXPECT_EQ(Block().quality, 40);
    EXPECT_EQ(Block().mode, 0);
    EXPECT_EQ(globals.radius, 100.0f);
    EXPECT_EQ(globals.quality, 40);
    EXPECT_EQ(record.bufferBudget, 250000);
    // One open matched by one close: the descriptor is read once and not left open.
    EXPECT_EQ(descriptors.descriptor.opens, 1);
    EXPECT_EQ(descriptors.descriptor.closes, 1);
}

// The block exists already, so the dialog request comes from the play-info. The budget becomes
// 87,500 + 340,000 = 427,500, above 0.9 * 350,000 = 315,000, so the preview goes off while the
// raised budget stays.
TEST_F(PrepareStepRun, PlayInfoOneAsksForTheDialogAndItsPreviewMemory) {
    GiveBlock({3.0f, 25.0f, 5, 0});
    HandDescriptor(1, {{FourCharCode("VlMd"), 0.0, FourCharCode("VMOv")}});
    record.memoryLimit = 350000;

    PrepareStep(&globals);

    EXPECT_EQ(globals.result, noError);
    EXPECT_TRUE(globals.inDialog);
    EXPECT_EQ(globals.mode, 2);
    EXPECT_EQ(record.bufferBudget, 427500);
    EXPECT_FALSE(previewState.previewEnabled);
    EXPECT_TRUE(previewState.previewMemoryShort);
}

TEST_F(PrepareStepRun, AFailedReadingStopsBeforeAnythingElse) {
    GiveBlock({3.0f, 25.0f, 5, 0});
    HandDescriptor(0, {{FourCharCode("Rds "), 9.0, 0}});
    // The entries read well and the error comes from closing, so the close result has to reach the
    // caller too.
    descriptors.descriptor.closeResult = -1701;
    // Differs from the block's 25, so a load after the error would show.
    globals.threshold = 55.0f;

    PrepareStep(&globals);

    EXPECT_EQ(globals.result, -1701);
    EXPECT_EQ(globals.threshold, 55.0f) << "not loaded";
    EXPECT_EQ(record.bufferBudget, untouchedBudget);
}

// With a block present the missing callback is noticed after loading: the radius is already 8 but
// the budget is still the marker.
TEST_F(PrepareStepRun, NoAdvanceStateEndsAfterLoading) {
    GiveBlock({8.0f, 25.0f, 5, 0});
    record.advanceStateProc = nullptr;
    PrepareStep(&globals);
    EXPECT_EQ(globals.result, missingHostFacilityError);
    EXPECT_EQ(globals.radius, 8.0f);
    EXPECT_EQ(record.bufferBudget, untouchedBudget);
}

// Without a block the same missing callback stops the run earlier, before the descriptor is
// opened.
TEST_F(PrepareStepRun, AFailedParametersStepEndsPrepare) {
    HandDescriptor(0, {{FourCharCode("Rds "), 9.0, 0}});
    record.advanceStateProc = nullptr;
    PrepareStep(&globals);
    EXPECT_EQ(globals.result, missingHostFacilityError);
    EXPECT_EQ(descriptors.descriptor.opens, 0) << "the descriptor is not read";
    EXPECT_EQ(record.bufferBudget, untouchedBudget);
}

TEST_F(PrepareStepRun, NoMemoryForTheBlock) {
    // Armed in the test body because the fixture's constructor resets the allocation switches.
    PluginTestFailNextAllocations(1);
    PrepareStep(&globals);
    EXPECT_EQ(globals.result, outOfMemoryError);
    EXPECT_EQ(record.parameters, nullptr);
    EXPECT_EQ(record.bufferBudget, untouchedBudget);
}

} // namespace
