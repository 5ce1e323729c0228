// Giving a preview run up part way: the caller's thread is asked at every pacing point, never
// another thread; a run that is never told to stop gives the same pixels as one that cannot be
// asked; a yes ends the run at that point, on one thread or many, with nothing leaked and every
// thread joined.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/SmoothTypes.h"
#include "engine/StripSweep.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/KernelTestSupport.h"

namespace {

struct StopCase {
    const char* name;
    int32_t threads;
    int32_t planes;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class EngineStop : public testing::TestWithParam<StopCase> {};

TEST_P(EngineStop, AsksOnTheCallersThreadAndStopsWhereTold) {
    const StopCase& c = GetParam();
    std::mt19937 random(11);
    const TestImage image = MakeRandomImage(random, 120, 90, c.planes);
    RunSetup setup;
    setup.quality = 15;
    setup.regionInMemory = true;
    setup.threads = c.threads;
    const RunRecord unasked = RunEngine(true, image, setup);
    ASSERT_EQ(unasked.result, engineNoError);
    setup.asksToStop = true;
    for (const KernelUnderTest& kernel : EngineKernels()) {
        if (!kernel.fast) {
            continue;
        }
        const KernelChoiceScope choice(kernel);
        const std::string what = kernel.name;
        const RunRecord full = RunEngine(true, image, setup);
        EXPECT_EQ(full.result, engineNoError) << what;
        EXPECT_TRUE(full.output.pixels == unasked.output.pixels) << what;
        EXPECT_FALSE(full.askedOffCaller) << what;
        // Asked within the sweeps, not only between planes: at least once a strip of one sweep
        // of the caller's own share.
        const int32_t strips = (image.height - 2 + 15) / 16;
        EXPECT_GE(full.stopAsks, strips / c.threads) << what;

        for (const int64_t at : {int64_t{1}, full.stopAsks / 2, full.stopAsks}) {
            setup.stopAtAsk = at;
            const RunRecord stopped = RunEngine(true, image, setup);
            const std::string where = what + ", told to stop at question " + std::to_string(at);
            EXPECT_EQ(stopped.result, engineStopped) << where;
            EXPECT_EQ(stopped.stopAsks, at) << where << ": no question after the yes";
            EXPECT_EQ(stopped.leaked, 0) << where;
            EXPECT_EQ(stopped.threadsJoined, stopped.threadsStarted) << where;
            EXPECT_FALSE(stopped.askedOffCaller) << where;
        }
        setup.stopAtAsk = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EngineStop,
                         testing::Values(StopCase{"OneThread", 1, 3},
                                         StopCase{"ThreadsSharingAPlane", 4, 1},
                                         StopCase{"ThreadsOnPlanesAndSweeps", 6, 3}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
