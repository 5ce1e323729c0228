#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/tests/BandHost.h"
#include "entry/steps/tests/StepFixture.h"

namespace {

constexpr int16_t imageHeight = 12;
constexpr int16_t imageWidth = 10;
constexpr int16_t imagePlanes = 3;
constexpr HostRect filterArea{2, 1, 10, 9};
constexpr uint8_t flatValue = 100;
// Half of it goes to the bands: 4 rows each at Radius 3 over 8 columns of 3 planes, so the
// 8 rows of the area take three bands.
constexpr int32_t threeBandBudget = 2 * (65536 + 8 * 8 * 4 + 2 * 8 * 5 * 4);
constexpr int32_t oneBandBudget = 1000000;

class ContinueStepRun : public StepFixture {
protected:
    ContinueStepRun() {
        GiveBlock({3.0f, 25.0f, 5, 0});
        host = std::make_unique<BandHost>(
            &record, imageHeight, imageWidth, imagePlanes,
            std::vector<uint8_t>(imageHeight * imageWidth * imagePlanes, flatValue));
        record.filterRect = filterArea;
        record.bufferBudget = oneBandBudget;
    }

    void Continue() {
        ContinueStep(&globals);
        host->Commit();
    }

    // Every pixel of the filter area holds `inside` after the run, every other one the source.
    void ExpectOutput(uint8_t inside) {
        for (int32_t y = 0; y < imageHeight; ++y) {
            for (int32_t x = 0; x < imageWidth; ++x) {
                const bool filtered = y >= filterArea.top && y < filterArea.bottom &&
                                      x >= filterArea.left && x < filterArea.right;
                for (int32_t p = 0; p < imagePlanes; ++p) {
                    ASSERT_EQ(host->output[(y * imageWidth + x) * imagePlanes + p],
                              filtered ? inside : flatValue)
                        << "row " << y << " column " << x << " plane " << p;
                }
            }
        }
    }

    void ExpectRegionRequestsEnded() {
        for (const HostRect& rect : {record.sourceRect, record.destRect}) {
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.bottom, 0);
            EXPECT_EQ(rect.right, 0);
        }
    }

    std::unique_ptr<BandHost> host;
};

TEST_F(ContinueStepRun, RequestsTheWholeWidthOfEveryPlaneWithoutTheMask) {
    record.hasMask = true;
    record.bufferBudget = threeBandBudget;

    Continue();

    EXPECT_EQ(globals.result, noError);
    ASSERT_EQ(host->requests.size(), 3u);
    for (const RequestSnapshot& request : host->requests) {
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
    EXPECT_EQ(host->requests.front().destRect.top, filterArea.top);
    EXPECT_EQ(host->requests.back().destRect.bottom, filterArea.bottom);
    EXPECT_EQ(host->progressCalls, 3);
    ExpectRegionRequestsEnded();
    ExpectOutput(flatValue);
}

TEST_F(ContinueStepRun, LeavesMaskAndPaddingsAloneWithoutAMask) {
    record.maskRect = {-9, -9, -9, -9};
    record.sourcePadding = -1;
    record.destPadding = -2;
    record.maskPadding = -3;

    Continue();

    EXPECT_EQ(globals.result, noError);
    EXPECT_EQ(record.maskRect.top, -9);
    EXPECT_EQ(record.maskRect.bottom, -9);
    EXPECT_EQ(record.sourcePadding, -1);
    EXPECT_EQ(record.destPadding, -2);
    EXPECT_EQ(record.maskPadding, -3);
}

struct StoredModeCase {
    int16_t storedMode;
    int16_t workingMode;
    bool inDialog;
    uint8_t inside; // a flat area has no edges: black lines-only, unchanged smoothed
};

class StoredValues : public ContinueStepRun, public testing::WithParamInterface<StoredModeCase> {};

TEST_P(StoredValues, AreWhatTheRunFiltersWith) {
    Block().mode = GetParam().storedMode;
    globals.mode = GetParam().workingMode;
    globals.inDialog = GetParam().inDialog;

    Continue();

    EXPECT_EQ(globals.result, noError);
    EXPECT_FALSE(globals.inDialog);
    EXPECT_EQ(globals.mode, GetParam().storedMode);
    ExpectOutput(GetParam().inside);
    ExpectRegionRequestsEnded();
}

INSTANTIATE_TEST_SUITE_P(Modes, StoredValues,
                         testing::Values(StoredModeCase{1, 0, false, 0},
                                         StoredModeCase{0, 1, false, flatValue},
                                         StoredModeCase{1, 0, true, 0},
                                         StoredModeCase{0, 1, true, flatValue}));

struct FailureCase {
    const char* name;
    int32_t bufferBudget;
    int32_t failAtCall;
    int16_t failCode;
};

class EngineFailure : public ContinueStepRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(EngineFailure, IsTheResultAndTheRequestsStillEnd) {
    record.bufferBudget = GetParam().bufferBudget;
    host->failAtCall = GetParam().failAtCall;
    host->failCode = GetParam().failCode;

    Continue();

    EXPECT_EQ(globals.result, GetParam().failCode);
    ExpectRegionRequestsEnded();
}

INSTANTIATE_TEST_SUITE_P(Failures, EngineFailure,
                         testing::Values(FailureCase{"FirstBandRefused", oneBandBudget, 1, -1234},
                                         FailureCase{"LaterBandRefused", threeBandBudget, 2, -9},
                                         FailureCase{"BudgetTooSmall", 0, 0, outOfMemoryError}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return info.param.name;
                         });

TEST_F(ContinueStepRun, AnEmptyAreaAsksForNothing) {
    record.filterRect = {4, 1, 4, 9};
    Continue();
    EXPECT_EQ(globals.result, noError);
    EXPECT_TRUE(host->requests.empty());
    ExpectRegionRequestsEnded();
}

} // namespace
