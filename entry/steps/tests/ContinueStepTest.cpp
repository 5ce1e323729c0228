// The Continue step against the host core's session, which serves its band requests.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "contract/EntryPoint.h"
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/tests/StepFixture.h"
#include "host/core/tests/RecordedSession.h"
#include "hostlib/PluginTestControl.h"

namespace {

using veltane::host::Image8;
using veltane::host::RecordedSession;
using veltane::host::RegionRequest;

constexpr int16_t imageHeight = 12;
constexpr int16_t imageWidth = 10;
constexpr int16_t imagePlanes = 3;
// Top, left, bottom, right with exclusive ends: rows 2 to 9 and columns 1 to 8, so 8 by 8 pixels
// with a border of untouched ones around.
constexpr HostRect filterArea{2, 1, 10, 9};
constexpr uint8_t flatValue = 100;
// Half of it goes to the bands: 4 rows each at Radius 3 over 8 columns of 3 planes, so the
// 8 rows of the area take three bands.
constexpr int32_t threeBandBudget = 2 * (65536 + 8 * 8 * 4 + 2 * 8 * 5 * 4);
constexpr int32_t oneBandBudget = 1000000;

// The run record of the test in progress: the module's entry for continue calls runs the step
// with it over the session's record, as the current run record.
FilterGlobals* runGlobals = nullptr;

// Other selectors skip the step but still report the stored result. The step gets the session's
// record through runGlobals, and currentGlobals is set just for the length of the call, so it does
// not keep pointing at a fixture that has gone.
void HOST_CALL ContinueEntry(int16_t selector, void* record, intptr_t*, int16_t* result) {
    if (selector == SelectorContinue) {
        runGlobals->hostRecord = record;
        currentGlobals = runGlobals;
        ContinueStep(runGlobals);
        currentGlobals = nullptr;
    }
    *result = runGlobals->result;
}

class ContinueStepRun : public StepFixture {
protected:
    // runGlobals has to be set before the first Continue, since ContinueEntry dereferences it. The
    // parameters handle must be adopted before StoredBlock can write through it: Radius 3,
    // threshold 25, quality 5, mode 0.
    ContinueStepRun() {
        runGlobals = &globals;
        Configure(/*hasMask=*/false);
        session.AdoptParametersHandle(NewHandle(sizeof(ParamBlock)));
        StoredBlock() = {3.0f, 25.0f, 5, 0};
    }
    // globals belongs to the fixture, so the pointer must not outlive it.
    ~ContinueStepRun() override { runGlobals = nullptr; }

    // Sets the budget back to one band on each call, so a test that wants another budget has to
    // assign it after Configure.
    void Configure(bool hasMask) {
        veltane::host::RunSetup setup;
        setup.source = Image8(imageWidth, imageHeight, imagePlanes, flatValue);
        setup.filterRect = filterArea;
        setup.hasMask = hasMask;
        session.Configure(std::move(setup));
        HostRecord().bufferBudget = oneBandBudget;
    }

    HostFilterRecord& HostRecord() { return session.Record(); }
    ParamBlock& StoredBlock() {
        return *reinterpret_cast<ParamBlock*>(*session.ParametersHandle());
    }
    std::vector<RegionRequest> Requests() const { return session.Log().AdvanceStateRequests(); }

    void Continue() { session.Call(SelectorContinue); }

    // Every pixel of the filter area holds `inside` after the run, every other one the source.
    void ExpectOutput(uint8_t inside) {
        for (int32_t y = 0; y < imageHeight; ++y) {
            for (int32_t x = 0; x < imageWidth; ++x) {
                const bool filtered = y >= filterArea.top && y < filterArea.bottom &&
                                      x >= filterArea.left && x < filterArea.right;
                for (int32_t p = 0; p < imagePlanes; ++p) {
                    ASSERT_EQ(session.Output().At(x, y, p), filtered ? inside : flatValue)
                        << "row " << y << " column " << x << " plane " << p;
                }
            }
        }
    }

    void ExpectRegionRequestsEnded() {
        for (const HostRect& rect : {HostRecord().sourceRect, HostRecord().destRect}) {
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.bottom, 0);
            EXPECT_EQ(rect.right, 0);
        }
    }

    RecordedSession session{&ContinueEntry};
};

// The host offers a mask, yet the step is expected to ask for none of it: maskRect keeps the
// area's columns but has its bottom at its top. Mode 0 on a flat picture changes no value, so the
// output check expects 100 everywhere.
TEST_F(ContinueStepRun, RequestsTheWholeWidthOfEveryPlaneWithoutTheMask) {
    Configure(/*hasMask=*/true);
    // Comes after Configure, which would put the one-band budget back. The value is 132224, half
    // of it 66112 for the bands.
    HostRecord().bufferBudget = threeBandBudget;

    Continue();

    EXPECT_EQ(globals.result, noError);
    const std::vector<RegionRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const RegionRequest& request : requests) {
        EXPECT_EQ(request.sourceRect.left, filterArea.left);
        EXPECT_EQ(request.sourceRect.right, filterArea.right);
        EXPECT_EQ(request.destRect.left, filterArea.left);
        EXPECT_EQ(request.destRect.right, filterArea.right);
        EXPECT_EQ(request.sourceFirstPlane, 0);
        EXPECT_EQ(request.sourceLastPlane, imagePlanes - 1);
        EXPECT_EQ(request.destFirstPlane, 0);
        EXPECT_EQ(request.destLastPlane, imagePlanes - 1);
        EXPECT_EQ(request.sourceSampleStep, 65536);
        EXPECT_EQ(request.maskSampleStep, 65536);
        EXPECT_EQ(request.maskRect.top, filterArea.top);
        EXPECT_EQ(request.maskRect.bottom, filterArea.top) << "an empty mask rectangle";
        EXPECT_EQ(request.maskRect.left, filterArea.left);
        EXPECT_EQ(request.maskRect.right, filterArea.right);
    }
    EXPECT_EQ(requests.front().destRect.top, filterArea.top);
    EXPECT_EQ(requests.back().destRect.bottom, filterArea.bottom);
    EXPECT_EQ(session.Log().ProgressCalls().size(), 3u);
    ExpectRegionRequestsEnded();
    ExpectOutput(flatValue);
}

TEST_F(ContinueStepRun, LeavesMaskAndPaddingsAloneWithoutAMask) {
    // Marker values, with a different one for each padding, so that a step writing one common
    // value to the three paddings is caught.
    HostRecord().maskRect = {-9, -9, -9, -9};
    HostRecord().sourcePadding = -1;
    HostRecord().destPadding = -2;
    HostRecord().maskPadding = -3;

    Continue();

    EXPECT_EQ(globals.result, noError);
    EXPECT_EQ(HostRecord().maskRect.top, -9);
    EXPECT_EQ(HostRecord().maskRect.bottom, -9);
    EXPECT_EQ(HostRecord().sourcePadding, -1);
    EXPECT_EQ(HostRecord().destPadding, -2);
    EXPECT_EQ(HostRecord().maskPadding, -3);
}

struct StoredModeCase {
    const char* name;
    int16_t storedMode;
    int16_t workingMode;
    bool inDialog;
    uint8_t inside; // a flat area has no edges: black lines-only, unchanged smoothed
};

class StoredValues : public ContinueStepRun, public testing::WithParamInterface<StoredModeCase> {};

// Stored and working modes differ in each case, so the pixels show which one was used: a stored
// mode 1 must give 0 inside the area even though globals.mode started as 0. Afterwards the working
// mode has to equal the stored one and inDialog has to be off.
TEST_P(StoredValues, AreWhatTheRunFiltersWith) {
    StoredBlock().mode = GetParam().storedMode;
    globals.mode = GetParam().workingMode;
    globals.inDialog = GetParam().inDialog;
    PluginTestFailExpressDialog(1); // a dialog that cannot be built runs with the stored values

    Continue();

    EXPECT_EQ(globals.result, noError);
    EXPECT_FALSE(globals.inDialog);
    EXPECT_EQ(globals.mode, GetParam().storedMode);
    ExpectOutput(GetParam().inside);
    ExpectRegionRequestsEnded();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StoredValues,
    testing::Values(StoredModeCase{"EdgeOnlyStored", 1, 0, false, 0},
                    StoredModeCase{"NormalStored", 0, 1, false, flatValue},
                    StoredModeCase{"EdgeOnlyStoredAfterTheDialog", 1, 0, true, 0},
                    StoredModeCase{"NormalStoredAfterTheDialog", 0, 1, true, flatValue}),
    [](const testing::TestParamInfo<StoredModeCase>& info) {
        return std::string(info.param.name);
    });

// Unlike a dialog that cannot be built, which falls back to the stored values, this failure ends
// the run. The rectangles are checked for bottom at top here rather than for zeros, and inDialog
// stays set.
TEST_F(ContinueStepRun, ADialogThatEndsOtherThanWithOkEndsTheRunWithItsCode) {
    PluginTestFailSliderRegistration(1); // the dialog cannot be shown: -1
    globals.inDialog = true;

    Continue();

    EXPECT_EQ(globals.result, dialogNotShownError);
    EXPECT_TRUE(Requests().empty()) << "the engine never ran";
    EXPECT_EQ(HostRecord().sourceRect.bottom, HostRecord().sourceRect.top);
    EXPECT_EQ(HostRecord().destRect.bottom, HostRecord().destRect.top);
    EXPECT_TRUE(globals.inDialog) << "left as the dialog left it";
}

struct FailureCase {
    const char* name;
    int32_t bufferBudget;
    int32_t failAtCall;
    int16_t failCode;
};

class EngineFailure : public ContinueStepRun, public testing::WithParamInterface<FailureCase> {};

// Whatever stops the engine, its code has to come through unchanged as the result, and the
// rectangles have to be zeroed all the same.
TEST_P(EngineFailure, IsTheResultAndTheRequestsStillEnd) {
    HostRecord().bufferBudget = GetParam().bufferBudget;
    session.FailAdvanceStateCall(GetParam().failAtCall, GetParam().failCode);

    Continue();

    EXPECT_EQ(globals.result, GetParam().failCode);
    ExpectRegionRequestsEnded();
}

// LaterBandRefused needs the three-band budget, as a second call has to exist to be refused.
// BudgetTooSmall refuses no call: its failAtCall is 0, and failCode there just holds the
// out-of-memory result that is expected.
INSTANTIATE_TEST_SUITE_P(Failures, EngineFailure,
                         testing::Values(FailureCase{"FirstBandRefused", oneBandBudget, 1, -1234},
                                         FailureCase{"LaterBandRefused", threeBandBudget, 2, -9},
                                         FailureCase{"BudgetTooSmall", 0, 0, outOfMemoryError}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

TEST_F(ContinueStepRun, AnEmptyAreaAsksForNothing) {
    // Top and bottom are both 4, so the area has columns but no rows. The run still counts as a
    // success and ends with zeroed rectangles, not with the merely empty ones of the dialog
    // failure.
    HostRecord().filterRect = {4, 1, 4, 9};
    Continue();
    EXPECT_EQ(globals.result, noError);
    EXPECT_TRUE(Requests().empty());
    ExpectRegionRequestsEnded();
}

} // namespace
