// Preview runs whose budget cuts the area into several bands, smoothed at once: the reference
// engine's bytes for every thread count and edge mode, the shared rows as the later band leaves
// them, every tick, blink and stop question on the caller's thread, and a stop that ends the run
// at the question that said yes with every thread joined.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/BandGeometry.h"
#include "engine/SmoothTypes.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

struct PreviewBandsCase {
    const char* name;
    int32_t height;
    int32_t width;
    int32_t planes;
    int32_t bandHeight; // what the budget gives
    int16_t mode;
};

void PrintTo(const PreviewBandsCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewBands : public testing::TestWithParam<PreviewBandsCase> {};

RunSetup SetupFor(const PreviewBandsCase& c) {
    RunSetup setup;
    setup.radius = 1.0f;
    setup.mode = c.mode;
    setup.regionInMemory = true;
    setup.tickStep = 3;
    setup.asksToStop = true; // asked, never told yes
    setup.bufferBudget = BudgetForBandHeight(c.bandHeight, c.width, c.planes, setup.radius);
    return setup;
}

TEST_P(PreviewBands, EveryThreadCountGivesTheReferenceBytesWithEveryCallOnTheCaller) {
    const PreviewBandsCase& c = GetParam();
    std::mt19937 random(31);
    const TestImage image = MakeRandomImage(random, c.height, c.width, c.planes);
    RunSetup setup = SetupFor(c);
    const BandPlan plan =
        PlanBands(c.height, c.width, c.planes, setup.radius, setup.bufferBudget / 2, true);
    ASSERT_EQ(plan.bandHeight, c.bandHeight);
    ASSERT_GE(plan.bandCount, 3) << "the budget cuts the area into several bands";
    const RunRecord reference = RunEngine(false, image, setup);
    ASSERT_EQ(reference.result, engineNoError);
    for (int32_t threads : {1, 2, 4, 15}) {
        setup.threads = threads;
        const RunRecord run = RunEngine(true, image, setup);
        const std::string what = std::to_string(threads) + " threads";
        EXPECT_EQ(run.result, engineNoError) << what;
        EXPECT_TRUE(run.output.pixels == reference.output.pixels) << what;
        EXPECT_TRUE(run.requests.empty()) << what << ": a preview run asks the host for nothing";
        EXPECT_TRUE(run.progress.empty()) << what;
        if (threads > 1) {
            EXPECT_GT(run.threadsStarted, 0) << what << ": the bands smoothed at once";
        }
        EXPECT_EQ(run.threadsJoined, run.threadsStarted) << what;
        EXPECT_EQ(run.leaked, 0) << what;
        EXPECT_GT(run.busyBlinks, 0) << what;
        EXPECT_GT(run.stopAsks, 0) << what;
        EXPECT_FALSE(run.calledOffCaller) << what;
        EXPECT_FALSE(run.askedOffCaller) << what;
    }
}

TEST_P(PreviewBands, StopsAtTheQuestionThatSaidYesWithEveryThreadJoined) {
    const PreviewBandsCase& c = GetParam();
    std::mt19937 random(32);
    const TestImage image = MakeRandomImage(random, c.height, c.width, c.planes);
    RunSetup setup = SetupFor(c);
    setup.threads = 4;
    // The caller asks before its first band-plane and between the strips of its sweeps, so these
    // questions come in every run.
    for (const int64_t at : {int64_t{1}, int64_t{2}, int64_t{7}}) {
        setup.stopAtAsk = at;
        const RunRecord stopped = RunEngine(true, image, setup);
        const std::string where = "told to stop at question " + std::to_string(at);
        EXPECT_EQ(stopped.result, engineStopped) << where;
        EXPECT_EQ(stopped.stopAsks, at) << where << ": no question after the yes";
        EXPECT_GT(stopped.threadsStarted, 0) << where;
        EXPECT_EQ(stopped.threadsJoined, stopped.threadsStarted) << where;
        EXPECT_EQ(stopped.leaked, 0) << where;
        EXPECT_FALSE(stopped.askedOffCaller) << where;
        EXPECT_FALSE(stopped.calledOffCaller) << where;
    }
}

// Wide bands: a preview band has room for another thread when what the plan counts for its
// source and destination pays for a set of working rows and a stack.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PreviewBands,
    testing::Values(PreviewBandsCase{"ThreePlanes", 520, 640, 3, 200, 0},
                    PreviewBandsCase{"FourPlanes", 500, 300, 4, 180, 0},
                    PreviewBandsCase{"OverlayEdge", 520, 640, 3, 200, smoothModeOverlayEdge},
                    PreviewBandsCase{"EdgeOnly", 500, 300, 4, 180, smoothModeEdgeOnly}),
    [](const testing::TestParamInfo<PreviewBandsCase>& info) {
        return std::string(info.param.name);
    });

} // namespace
