// The module's engine adapter against the host core's session: host runs through the real
// Continue step (the band requests and progress the host sees, the host's error passed back, the
// pixels the host commits), and a preview run, which calls RunWholeImage itself.
#include <gtest/gtest.h>

#include <vector>

#include "adapter/HostEngineAdapter.h"
#include "contract/EntryPoint.h"
#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "engine/tests/EngineTestSupport.h"
#include "entry/RunSteps.h"
#include "host/core/tests/RecordedSession.h"
#include "state/FilterGlobals.h"
#include "state/OperatingSystemFlags.h"
#include "state/ParamBlock.h"

namespace {

using veltane::host::Image8;
using veltane::host::RecordedSession;

// The working parameters and the budget of the run (the band server's setup record).
const RunSetup* currentRun = nullptr;

// The module for continue calls: the stored parameters and the budget as the earlier steps leave
// them, then the module's own Continue step.
void HOST_CALL ContinueThroughTheStep(int16_t selector, void* record, intptr_t*, int16_t* result) {
    *result = noError;
    if (selector != SelectorContinue) {
        return;
    }
    HostFilterRecord* const r = static_cast<HostFilterRecord*>(record);
    *reinterpret_cast<ParamBlock*>(*r->parameters) = {currentRun->radius, currentRun->threshold,
                                                      currentRun->quality, currentRun->mode};
    r->bufferBudget = currentRun->bufferBudget;
    FilterGlobals globals = {};
    globals.hostRecord = r;
    ContinueStep(&globals);
    *result = globals.result;
}

// A preview's run: it fetches the whole area itself, then runs the engine through the adapter.
void HOST_CALL PreviewThroughTheAdapter(int16_t selector, void* record, intptr_t*,
                                        int16_t* result) {
    *result = noError;
    if (selector != SelectorContinue) {
        return;
    }
    HostFilterRecord* const r = static_cast<HostFilterRecord*>(record);
    r->sourceFirstPlane = r->destFirstPlane = 0;
    r->sourceLastPlane = r->destLastPlane = static_cast<int16_t>(r->planeCount - 1);
    r->sourceRect = r->destRect = r->filterRect;
    r->bufferBudget = currentRun->bufferBudget;
    const int16_t answer = r->advanceStateProc();
    if (answer != noError) {
        *result = answer;
        return;
    }
    FilterGlobals globals = {};
    globals.radius = currentRun->radius;
    globals.threshold = currentRun->threshold;
    globals.quality = currentRun->quality;
    globals.mode = currentRun->mode;
    globals.inDialog = true;
    globals.hostRecord = r;
    RunWholeImage(&globals, r->filterRect.bottom - r->filterRect.top,
                  r->filterRect.right - r->filterRect.left);
    *result = globals.result;
}

Image8 Photo(int32_t width, int32_t height, int32_t planes) {
    std::mt19937 random(4);
    const TestImage made = MakeRandomImage(random, height, width, planes);
    Image8 image(width, height, planes);
    image.pixels = made.pixels;
    return image;
}

// The area as a test image, for running the reference over it.
TestImage AreaOf(const Image8& image, const HostRect& area) {
    TestImage part = MakeImage(area.bottom - area.top, area.right - area.left, image.planes);
    for (int32_t y = 0; y < part.height; ++y) {
        const uint8_t* from = image.Pixel(area.left, area.top + y);
        std::copy(from, from + part.stride, part.Row(y));
    }
    return part;
}

class HostEngineAdapter : public testing::Test {
protected:
    void SetUp() override { currentRun = &run; }
    void TearDown() override { currentRun = nullptr; }

    // The session keeps the parameters handle, as it does for a real module.
    void Configure(RecordedSession& session, const Image8& source, const HostRect& area,
                   int32_t engineThreads = 0) {
        veltane::host::RunSetup setup;
        setup.source = source;
        setup.filterRect = area;
        setup.engineThreads = engineThreads;
        setup.planeCount = static_cast<int16_t>(source.planes);
        session.Configure(std::move(setup));
        session.AdoptParametersHandle(NewHandle(sizeof(ParamBlock)));
        ASSERT_NE(session.ParametersHandle(), nullptr);
    }

    RunSetup run;
};

TEST_F(HostEngineAdapter, HostRunRequestsEveryBandAndReportsProgress) {
    const Image8 source = Photo(12, 50, 3);
    const HostRect area = {5, 2, 45, 10}; // 40 rows of 8 columns
    run.bufferBudget = BudgetForBandHeight(8, 8, 3, run.radius);
    run.mode = 2;
    RecordedSession session(&ContinueThroughTheStep);
    Configure(session, source, area);
    ASSERT_EQ(session.Call(SelectorContinue), 0);

    // g = 8: bands start every 7 rows, (40 + 6) / 7 = 6 of them, 3 context rows each side.
    const auto requests = session.Log().AdvanceStateRequests();
    ASSERT_EQ(requests.size(), 6u);
    for (int32_t j = 0; j < 6; ++j) {
        const int32_t o = 7 * j;
        const int32_t end = std::min(o + 8, 40);
        EXPECT_EQ(requests[j].destRect.top, 5 + o) << j;
        EXPECT_EQ(requests[j].destRect.bottom, 5 + end) << j;
        EXPECT_EQ(requests[j].sourceRect.top, 5 + std::max(o - 3, 0)) << j;
        EXPECT_EQ(requests[j].sourceRect.bottom, 5 + std::min(end + 3, 40)) << j;
        EXPECT_EQ(requests[j].sourceRect.left, 2) << j;
        EXPECT_EQ(requests[j].sourceRect.right, 10) << j;
        EXPECT_EQ(requests[j].destRect.left, 2) << j;
        EXPECT_EQ(requests[j].destRect.right, 10) << j;
        EXPECT_EQ(requests[j].destLastPlane, 2) << j;
    }
    std::vector<veltane::host::ProgressCall> progress;
    for (int32_t j = 0; j < 6; ++j) {
        progress.push_back({j, 6});
    }
    EXPECT_EQ(session.Log().ProgressCalls(), progress);

    // The pixels the host committed are the reference's, and nothing outside the area changed.
    const RunRecord expected = RunEngine(/*fast=*/false, AreaOf(source, area), run);
    ASSERT_EQ(expected.result, 0);
    EXPECT_EQ(AreaOf(session.Output(), area).pixels, expected.output.pixels);
    Image8 outside = session.Output();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        std::copy(source.Pixel(area.left, y), source.Pixel(area.right, y),
                  outside.Pixel(area.left, y));
    }
    EXPECT_EQ(outside.pixels, source.pixels);
}

TEST_F(HostEngineAdapter, EveryThreadCountTheHostGivesSmoothsTheSame) {
    // Bands of many strips in three planes, so that the threads share planes and sweeps.
    const Image8 source = Photo(210, 300, 3);
    const HostRect area = {0, 0, 300, 210};
    run.quality = 15;
    run.mode = 2;
    run.bufferBudget = 16 << 20;
    const RunRecord expected = RunEngine(/*fast=*/false, AreaOf(source, area), run);
    ASSERT_EQ(expected.result, 0);
    struct ThreadCase {
        int32_t property; // 0: the host has none, so every processor
        bool win32s;      // no threads to be had there, whatever the host says
    };
    const ThreadCase cases[] = {{1, false},  {2, false}, {3, false}, {7, false},
                                {16, false}, {0, false}, {8, true}};
    for (const ThreadCase& c : cases) {
        isWin32s = c.win32s ? 1 : 0;
        RecordedSession session(&ContinueThroughTheStep);
        Configure(session, source, area, c.property);
        EXPECT_EQ(session.Call(SelectorContinue), 0);
        isWin32s = 0;
        const std::string what =
            std::to_string(c.property) + " threads" + (c.win32s ? " on Win32s" : "");
        EXPECT_EQ(AreaOf(session.Output(), area).pixels, expected.output.pixels) << what;
        // The rows written, in order, whether each request also fetched a source or not.
        std::vector<std::pair<int32_t, int32_t>> written;
        for (const veltane::host::RegionRequest& request : session.Log().AdvanceStateRequests()) {
            if (request.destRect.bottom > request.destRect.top) {
                written.emplace_back(request.destRect.top, request.destRect.bottom);
            }
        }
        EXPECT_EQ(written, DestRowsAsked(expected)) << what;
        EXPECT_EQ(session.Log().ProgressCalls().size(), expected.progress.size()) << what;
    }
}

TEST_F(HostEngineAdapter, HostErrorEndsTheRunWithTheHostsCode) {
    const Image8 source = Photo(9, 30, 1);
    run.bufferBudget = BudgetForBandHeight(6, 9, 1, run.radius);
    RecordedSession session(&ContinueThroughTheStep);
    Configure(session, source, HostRect{0, 0, 30, 9});
    session.FailAdvanceStateCall(3, -25000);
    EXPECT_EQ(session.Call(SelectorContinue), -25000);
    EXPECT_EQ(session.Log().AdvanceStateRequests().size(), 3u);
    const std::vector<veltane::host::ProgressCall> progress = {{0, 6}, {1, 6}};
    EXPECT_EQ(session.Log().ProgressCalls(), progress);
}

TEST_F(HostEngineAdapter, TooSmallABudgetFailsWithoutARequest) {
    const Image8 source = Photo(9, 30, 1);
    run.bufferBudget = BudgetForBandHeight(1, 9, 1, run.radius);
    RecordedSession session(&ContinueThroughTheStep);
    Configure(session, source, HostRect{0, 0, 30, 9});
    EXPECT_EQ(session.Call(SelectorContinue), -108);
    EXPECT_TRUE(session.Log().AdvanceStateRequests().empty());
    EXPECT_TRUE(session.Log().ProgressCalls().empty());
}

TEST_F(HostEngineAdapter, PreviewRunMakesNoHostCallOfItsOwn) {
    const Image8 source = Photo(20, 16, 4);
    const HostRect area = {2, 3, 14, 17};
    run.mode = 1;
    run.bufferBudget = BudgetForBandHeight(5, 14, 4, run.radius);
    RecordedSession session(&PreviewThroughTheAdapter);
    Configure(session, source, area);
    ASSERT_EQ(session.Call(SelectorContinue), 0);
    // Only the fetch made before the engine ran.
    EXPECT_EQ(session.Log().AdvanceStateRequests().size(), 1u);
    EXPECT_TRUE(session.Log().ProgressCalls().empty());

    RunSetup preview = run;
    preview.regionInMemory = true;
    const RunRecord expected = RunEngine(/*fast=*/false, AreaOf(source, area), preview);
    ASSERT_EQ(expected.result, 0);
    EXPECT_EQ(AreaOf(session.Output(), area).pixels, expected.output.pixels);
}

} // namespace
