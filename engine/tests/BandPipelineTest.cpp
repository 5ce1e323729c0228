// Host runs with bands smoothed at once: the same bytes as one thread for every thread count and
// band layout, sources fetched with source-only requests and results written strictly in band
// order with destination-only requests, every host call on the caller's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>

#include "engine/BandGeometry.h"
#include "engine/SmoothTypes.h"
#include "engine/WorkingStorage.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

struct LayoutCase {
    const char* name;
    int32_t planes;
    int32_t spare; // bytes of the driver's half beyond what bands of 256 rows take
    int16_t mode;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

class BandPipeline : public testing::TestWithParam<LayoutCase> {};

// Room for every thread and band in flight.
constexpr int32_t roomy = 16 * 1024 * 1024;

// Host runs cap bands at 256 rows: only a taller area has several bands with room to spare.
TestImage TallImage(std::mt19937& random, int32_t planes) {
    return MakeRandomImage(random, 800, 24, planes);
}

RunSetup SetupFor(const LayoutCase& c, const TestImage& image) {
    RunSetup setup;
    setup.mode = c.mode;
    setup.bufferBudget =
        BudgetForBandHeight(256, image.width, c.planes, setup.radius) + 2 * c.spare;
    return setup;
}

TEST_P(BandPipeline, EveryThreadCountGivesTheOneThreadBytesWithBandsWrittenInOrder) {
    const LayoutCase& c = GetParam();
    std::mt19937 random(21);
    const TestImage image = TallImage(random, c.planes);
    RunSetup setup = SetupFor(c, image);
    setup.threads = 1;
    const RunRecord alone = RunEngine(true, image, setup);
    ASSERT_EQ(alone.result, engineNoError);
    const auto written = DestRowsAsked(alone);
    ASSERT_GT(written.size(), 2u);
    const auto read = SourceRowsAsked(alone);
    for (int32_t threads : {2, 3, 5, 16}) {
        setup.threads = threads;
        const RunRecord run = RunEngine(true, image, setup);
        const std::string what = std::to_string(threads) + " threads";
        EXPECT_EQ(run.result, engineNoError) << what;
        EXPECT_TRUE(run.output.pixels == alone.output.pixels) << what;
        EXPECT_EQ(DestRowsAsked(run), written) << what;
        EXPECT_EQ(SourceRowsAsked(run), read) << what;
        EXPECT_EQ(run.progress, alone.progress) << what;
        EXPECT_GT(run.threadsStarted, 0) << what;
        if (c.spare < 1000000) {
            EXPECT_EQ(run.threadsStarted, 1) << what << ": room for two threads only";
        }
        EXPECT_EQ(run.threadsJoined, run.threadsStarted) << what;
        EXPECT_EQ(run.leaked, 0) << what;
        EXPECT_FALSE(run.calledOffCaller) << what;
        // Each request fetches a source or writes a result, never both, and a band's result is
        // written only after its source came in.
        size_t fetched = 0;
        size_t stored = 0;
        for (const BandRequest& request : run.requests) {
            const bool reads = request.sourceBottom > request.sourceTop;
            const bool writes = request.destBottom > request.destTop;
            EXPECT_NE(reads, writes) << what;
            fetched += reads ? 1 : 0;
            stored += writes ? 1 : 0;
            EXPECT_LE(stored, fetched) << what;
        }
    }
}

TEST_P(BandPipeline, HostErrorWhileWritingEndsTheRunWithEveryThreadJoined) {
    const LayoutCase& c = GetParam();
    std::mt19937 random(22);
    const TestImage image = TallImage(random, c.planes);
    RunSetup setup = SetupFor(c, image);
    setup.threads = 4;
    const RunRecord whole = RunEngine(true, image, setup);
    ASSERT_EQ(whole.result, engineNoError);
    for (size_t failAt = 1; failAt <= whole.requests.size(); failAt += 2) {
        setup.failAtRequest = static_cast<int32_t>(failAt);
        setup.failCode = -30;
        const RunRecord failed = RunEngine(true, image, setup);
        const std::string what = "failing request " + std::to_string(failAt);
        EXPECT_EQ(failed.result, -30) << what;
        EXPECT_EQ(failed.requests.size(), failAt) << what;
        EXPECT_EQ(failed.threadsJoined, failed.threadsStarted) << what;
        EXPECT_EQ(failed.leaked, 0) << what;
    }
}

// A worker that starts late does not hold the run up: the caller's thread smooths the band-planes
// that wait while it has nothing to fetch, and writes the first band back before the worker has
// done anything. The worker waits for that write, or for a long time when the caller leaves all
// the smoothing to it (the fault this shows).
TEST(BandPipelineCaller, SmoothsWhileTheWaitingBandPlanesCoverEveryWorker) {
    std::mt19937 random(24);
    const TestImage image = MakeRandomImage(random, 2000, 24, 3);
    RunSetup setup = SetupFor(LayoutCase{"ThreePlanes", 3, roomy, 0}, image);
    setup.threads = 1;
    const RunRecord alone = RunEngine(true, image, setup);
    ASSERT_EQ(alone.result, engineNoError);
    std::mutex mutex;
    std::condition_variable changed;
    bool written = false;
    bool releasedByTheWrite = false;
    setup.serving = [&](const BandRequest& request) {
        if (request.destBottom > request.destTop) {
            const std::lock_guard<std::mutex> lock(mutex);
            written = true;
            changed.notify_all();
        }
    };
    setup.beforeWorkerRuns = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        releasedByTheWrite =
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return written; });
    };
    setup.threads = 2;
    const RunRecord run = RunEngine(true, image, setup);
    EXPECT_EQ(run.result, engineNoError);
    EXPECT_TRUE(run.output.pixels == alone.output.pixels);
    ASSERT_EQ(run.threadsStarted, 1);
    EXPECT_EQ(run.threadsJoined, 1);
    EXPECT_TRUE(releasedByTheWrite) << "the first band waited for the late worker";
    EXPECT_FALSE(run.calledOffCaller);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BandPipeline,
                         testing::Values(LayoutCase{"ThreePlanesRoomy", 3, roomy, 0},
                                         LayoutCase{"ThreePlanesRoomForTwo", 3, 300000, 0},
                                         LayoutCase{"OnePlaneRoomy", 1, roomy, 0},
                                         LayoutCase{"OverlayEdge", 3, roomy, smoothModeOverlayEdge},
                                         LayoutCase{"EdgeOnly", 3, roomy, smoothModeEdgeOnly}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// The memory of a run with bands at once costs little to set up and to give back: each worker's
// set is one block (the caller's stays the driver's own rows), and a slot that no later band
// takes goes back as soon as its band is written, so that the last band leaves little behind.
TEST(BandPipelineMemory, WorkerSetsAreOneBlockAndSpentSlotsGoBackAfterTheirWrite) {
    std::mt19937 random(25);
    const TestImage image = TallImage(random, 3);
    RunSetup setup = SetupFor(LayoutCase{"ThreePlanes", 3, roomy, 0}, image);
    setup.threads = 5;
    const RunRecord run = RunEngine(true, image, setup);
    ASSERT_EQ(run.result, engineNoError);
    ASSERT_GT(run.threadsStarted, 1);
    const BandPlan plan = PlanBands(image.height, image.width, 3, setup.radius,
                                    setup.bufferBudget / 2, /*regionInMemory=*/false);
    const auto allocationsOf = [&run](size_t bytes) {
        return std::count(run.allocationSizes.begin(), run.allocationSizes.end(), bytes);
    };
    EXPECT_EQ(allocationsOf(2 * static_cast<size_t>(image.width)), plan.rowsAlloc)
        << "work rows of the caller's set alone";
    EXPECT_EQ(allocationsOf(StorageBlockBytes(plan.rowsAlloc, image.width)), run.threadsStarted);
    std::vector<int64_t> liveAtWrites;
    for (size_t i = 0; i < run.requests.size(); ++i) {
        if (run.requests[i].destBottom > run.requests[i].destTop) {
            liveAtWrites.push_back(run.liveAtRequests[i]);
        }
    }
    ASSERT_GE(liveAtWrites.size(), 2u);
    EXPECT_LT(liveAtWrites.back(), liveAtWrites.front());
    EXPECT_EQ(run.leaked, 0);
}

// Every allocation of a threaded run refused in turn: the run gives the same bytes (with fewer
// threads, or bands one after the other) or -108, and leaks nothing. One plane on two threads
// keeps the allocations (each of the caller's working rows is one) few enough to try them all. The
// sweep is dealt out to parts that run side by side: part k refuses allocations k + 1, k + 1 +
// parts, ...
constexpr int32_t memorySweepParts = 8;

class BandPipelineMemory : public testing::TestWithParam<int32_t> {};

TEST_P(BandPipelineMemory, EveryRefusedAllocationFallsBackOrFailsCleanly) {
    std::mt19937 random(23);
    const TestImage image = TallImage(random, 1);
    RunSetup setup = SetupFor(LayoutCase{"OnePlane", 1, 16 << 20, 0}, image);
    setup.radius = 1.0f;
    setup.threads = 2;
    const RunRecord whole = RunEngine(true, image, setup);
    ASSERT_EQ(whole.result, engineNoError);
    ASSERT_EQ(whole.threadsStarted, 1);
    ASSERT_GE(whole.allocations, memorySweepParts) << "every part refuses something";
    for (int64_t failAt = 1 + GetParam(); failAt <= whole.allocations; failAt += memorySweepParts) {
        setup.failAllocation = failAt;
        const RunRecord run = RunEngine(true, image, setup);
        const std::string what = "refused allocation " + std::to_string(failAt);
        ASSERT_EQ(run.leaked, 0) << what;
        ASSERT_EQ(run.threadsJoined, run.threadsStarted) << what;
        if (run.result == engineNoError) {
            ASSERT_TRUE(run.output.pixels == whole.output.pixels) << what;
        } else {
            ASSERT_EQ(run.result, engineMemoryError) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, BandPipelineMemory, testing::Range(0, memorySweepParts),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return "Part" + std::to_string(info.param + 1) + "Of" +
                                    std::to_string(memorySweepParts);
                         });

} // namespace
