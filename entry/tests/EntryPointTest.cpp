// The entry point of the real module, driven through the host core: the run record in the data
// slot, the dialog layer around every call, and the result codes of the dispatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "contract/Vocabulary.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "hostlib/PluginTestControl.h"
#include "state/FilterGlobals.h"

namespace {

using veltane::host::FilterModule;
using veltane::host::HostSession;

// What the test plug-in library recorded about the dialog layer. The tests read it after a reset,
// so the counts cover only the calls made since then.
struct DialogLayerCalls {
    int32_t inits = 0;
    int32_t deinits = 0;
    void* lastInitArgument = nullptr;
    void* lastDeinitArgument = nullptr;
};

DialogLayerCalls ReadDialogLayerCalls() {
    DialogLayerCalls calls;
    PluginTestDialogLayerCounts(&calls.inits, &calls.deinits, &calls.lastInitArgument);
    calls.lastDeinitArgument = PluginTestLastDeinitHostServices();
    return calls;
}

class EntryPointTest : public testing::Test {
protected:
    void SetUp() override {
        PluginTestReset();
        veltane::host::RunSetup setup;
        setup.source = veltane::host::Image8(8, 4, 3);
        session_.Configure(setup);
    }
    void TearDown() override { PluginTestReset(); }

    // The data slot is an integer that holds the record's address, so this is null until a call
    // has filled the slot; assert a nonzero slot before following the pointer.
    FilterGlobals* RunRecord() const {
        return reinterpret_cast<FilterGlobals*>(session_.DataSlot());
    }

    // Loaded on first use and then shared by every test in the process, so a test's own state
    // belongs in the session, not in the module.
    static FilterModule& Module() {
        static FilterModule module = FilterModule::Load("VELDRAN.KRF");
        return module;
    }

    // gtest builds a new fixture for each test, so each one gets its own session, created before
    // SetUp configures it.
    HostSession session_{Module()};
};

TEST_F(EntryPointTest, TheFirstCallCreatesTheRunRecordAndLaterCallsShareIt) {
    ASSERT_EQ(session_.DataSlot(), 0);
    session_.Call(SelectorStart);
    const intptr_t slot = session_.DataSlot();
    ASSERT_NE(slot, 0);

    RunRecord()->inDialog = true; // as a step of the earlier call would leave it
    RunRecord()->radius = 7.5f;
    session_.Call(SelectorStart);
    // An equal address alone would not show that the record was kept, because a call could
    // initialise it again in place. The two values written above would be lost in that case.
    EXPECT_EQ(session_.DataSlot(), slot);
    EXPECT_TRUE(RunRecord()->inDialog);
    EXPECT_EQ(RunRecord()->radius, 7.5f);
    EXPECT_EQ(RunRecord()->hostRecord, &session_.Record());
}

TEST_F(EntryPointTest, ANewRunRecordStartsOutsideTheDialog) {
    // With a fill of 0xFF instead of zeros, a flag that nobody initialised would not read as
    // false.
    PluginTestSetFillByte(0xFF);
    session_.Call(SelectorStart);
    ASSERT_NE(session_.DataSlot(), 0);
    EXPECT_FALSE(RunRecord()->inDialog);
}

// Adds only the parameter interface, because EntryPointTest already derives from testing::Test and
// TestWithParam would bring in a second copy of that base.
class UnknownSelectorTest : public EntryPointTest, public testing::WithParamInterface<int16_t> {};

TEST_P(UnknownSelectorTest, AnswersUnrecognisedAndKeepsTheRunRecord) {
    session_.Call(SelectorStart);
    const intptr_t slot = session_.DataSlot();
    // Drops the counts of the Start call, so that the expected 1 and 1 belong to the unknown
    // selector alone. The slot lives in the session and must survive this.
    PluginTestReset();

    EXPECT_EQ(session_.Call(GetParam()), unknownSelectorError);
    EXPECT_EQ(session_.DataSlot(), slot);
    const DialogLayerCalls calls = ReadDialogLayerCalls();
    // An unknown selector still passes through one full set-up and tear-down of the dialog layer
    // before its error comes back.
    EXPECT_EQ(calls.inits, 1);
    EXPECT_EQ(calls.deinits, 1);
    EXPECT_EQ(calls.lastInitArgument, session_.HostServices());
}

INSTANTIATE_TEST_SUITE_P(Selectors, UnknownSelectorTest,
                         testing::Values(int16_t{6}, int16_t{-1}, int16_t{7}, int16_t{32767},
                                         int16_t{-32768}),
                         [](const testing::TestParamInfo<int16_t>& info) {
                             // Test names may not contain a minus sign, so the sign is spelled
                             // out. The value is held as an int because the magnitude of -32768
                             // does not fit in int16_t; that case is named minus32768.
                             const int selector = info.param;
                             return (selector < 0 ? "minus" : "") +
                                    std::to_string(std::abs(selector));
                         });

TEST_F(EntryPointTest, WithoutARunRecordTheCallFailsBeforeTheDialogLayer) {
    // Only one allocation fails, which leaves the slot at 0 and ends the call before set-up, so
    // there is nothing to tear down. The later Start call can then allocate normally.
    PluginTestFailNextAllocations(1);
    EXPECT_EQ(session_.Call(SelectorParameters), outOfMemoryError);
    EXPECT_EQ(session_.DataSlot(), 0);
    const DialogLayerCalls calls = ReadDialogLayerCalls();
    EXPECT_EQ(calls.inits, 0);
    EXPECT_EQ(calls.deinits, 0);

    // The next call finds the slot still empty and tries again.
    EXPECT_NE(session_.Call(SelectorStart), outOfMemoryError);
    EXPECT_NE(session_.DataSlot(), 0);
}

TEST_F(EntryPointTest, AFailedDialogLayerSkipsTheStepButIsStillTornDown) {
    session_.Record().memoryLimit = 1000000;
    // A recognisable number rather than a default: finding 12345 again after the call shows that
    // the step did not write the budget.
    session_.Record().bufferBudget = 12345;
    PluginTestSetDialogLayerResult(1);

    EXPECT_EQ(session_.Call(SelectorPrepare), missingHostFacilityError);
    const DialogLayerCalls calls = ReadDialogLayerCalls();
    // The tear-down is counted even though the set-up reported failure, so the two counts stay
    // paired on this path too.
    EXPECT_EQ(calls.inits, 1);
    EXPECT_EQ(calls.deinits, 1);
    EXPECT_EQ(calls.lastDeinitArgument, session_.HostServices());
    // Prepare would have created the parameters and set the budget.
    EXPECT_EQ(session_.Record().parameters, nullptr);
    EXPECT_EQ(session_.Record().bufferBudget, 12345);
}

// aboutRecord tells whose host services the dialog layer should receive: those of the about record
// when true, those of the ordinary record when false.
struct DialogLayerArgumentCase {
    int16_t selector;
    bool aboutRecord;
};

class DialogLayerArgumentTest : public EntryPointTest,
                                public testing::WithParamInterface<DialogLayerArgumentCase> {};

TEST_P(DialogLayerArgumentTest, SetUpAndTearDownGetTheHostServicesOfTheCallsRecord) {
    session_.Call(SelectorStart); // the run record exists before the call under test
    PluginTestReset();
    PluginTestFailExpressDialog(1); // the about box is not what this tests
    session_.Call(GetParam().selector);

    void* expected =
        GetParam().aboutRecord ? session_.AboutHostServices() : session_.HostServices();
    // If both records had the same services pointer, the comparisons below would pass whichever
    // record the module used.
    ASSERT_NE(session_.AboutHostServices(), session_.HostServices());
    const DialogLayerCalls calls = ReadDialogLayerCalls();
    EXPECT_EQ(calls.inits, 1);
    EXPECT_EQ(calls.deinits, 1);
    EXPECT_EQ(calls.lastInitArgument, expected);
    EXPECT_EQ(calls.lastDeinitArgument, expected);
}

// Only About expects the about record; the unknown selectors 9 and -1 expect the ordinary one,
// like Start and Finish. The test name comes from the selector alone, so each case needs a
// different selector.
INSTANTIATE_TEST_SUITE_P(Selectors, DialogLayerArgumentTest,
                         testing::Values(DialogLayerArgumentCase{SelectorAbout, true},
                                         DialogLayerArgumentCase{SelectorStart, false},
                                         DialogLayerArgumentCase{SelectorFinish, false},
                                         DialogLayerArgumentCase{9, false},
                                         DialogLayerArgumentCase{-1, false}),
                         [](const testing::TestParamInfo<DialogLayerArgumentCase>& info) {
                             const int selector = info.param.selector;
                             return (selector < 0 ? "minus" : "") +
                                    std::to_string(std::abs(selector));
                         });

TEST_F(EntryPointTest, TheAboutCallSucceedsWithTheAboutRecord) {
    PluginTestFailExpressDialog(1); // no box: the about call still succeeds
    EXPECT_EQ(session_.Call(SelectorAbout), noError);
    ASSERT_NE(session_.DataSlot(), 0);
    // About is the first call here, so it also creates the run record in the same slot, and the
    // record then points at the about record instead of the ordinary one.
    EXPECT_EQ(RunRecord()->hostRecord, &session_.AboutRecord());
}

} // namespace
