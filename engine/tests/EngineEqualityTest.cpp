// The engine against the plain reference: same bytes, same requests, same progress, same result,
// over random images, parameters, modes, plane counts and band layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/KernelTestSupport.h"

namespace {

float RandomParameter(std::mt19937& random) {
    // Mostly the dialog's steps of 0.1, sometimes any float of the range, sometimes the ends.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return 0.1f;
    case 1:
        return 100.0f;
    case 2:
        return std::uniform_real_distribution<float>(0.1f, 100.0f)(random);
    case 3:
    case 4:
        return static_cast<float>(std::uniform_int_distribution<int>(1, 1000)(random)) / 10.0f;
    default:
        return static_cast<float>(std::uniform_int_distribution<int>(1, 150)(random)) / 10.0f;
    }
}

void ExpectSameRun(const RunRecord& fast, const RunRecord& plain, const std::string& what) {
    ASSERT_EQ(fast.result, plain.result) << what;
    ASSERT_EQ(fast.output.pixels.size(), plain.output.pixels.size()) << what;
    const auto mismatch = std::mismatch(fast.output.pixels.begin(), fast.output.pixels.end(),
                                        plain.output.pixels.begin());
    ASSERT_TRUE(mismatch.first == fast.output.pixels.end())
        << what << ": first different byte at offset "
        << (mismatch.first - fast.output.pixels.begin()) << ", " << int(*mismatch.first)
        << " instead of " << int(*mismatch.second);
    // The same rows read and written in the same order, in combined requests or apart.
    EXPECT_EQ(SourceRowsAsked(fast), SourceRowsAsked(plain)) << what;
    EXPECT_EQ(DestRowsAsked(fast), DestRowsAsked(plain)) << what;
    EXPECT_FALSE(fast.calledOffCaller) << what;
    EXPECT_EQ(fast.progress, plain.progress) << what;
    EXPECT_EQ(fast.leaked, 0) << what;
    EXPECT_EQ(plain.leaked, 0) << what;
}

struct RandomCase {
    TestImage image;
    RunSetup setup;
    std::string description;
};

RandomCase MakeRandomCase(std::mt19937& random, int32_t maxSide) {
    RandomCase c;
    const int32_t height = std::uniform_int_distribution<int32_t>(1, maxSide)(random);
    const int32_t width = std::uniform_int_distribution<int32_t>(1, maxSide)(random);
    const int32_t planes = std::uniform_int_distribution<int32_t>(1, 5)(random);
    c.image = MakeRandomImage(random, height, width, planes);
    c.setup.radius = RandomParameter(random);
    c.setup.threshold = RandomParameter(random);
    const int16_t qualities[] = {5, 15, 40, 1, 2, 0};
    c.setup.quality = qualities[std::uniform_int_distribution<int>(0, 8)(random) % 6];
    c.setup.mode = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 2)(random));
    c.setup.regionInMemory = std::uniform_int_distribution<int>(0, 3)(random) == 0;
    c.setup.filterTop = static_cast<int16_t>(std::uniform_int_distribution<int>(0, 300)(random));
    // Often a budget so tight that the area takes many bands of a few rows.
    const int32_t g = std::uniform_int_distribution<int32_t>(2, 24)(random);
    c.setup.bufferBudget = std::uniform_int_distribution<int>(0, 2)(random) == 0
                               ? 8000000
                               : BudgetForBandHeight(g, width, planes, c.setup.radius);
    c.description =
        "h=" + std::to_string(height) + " w=" + std::to_string(width) +
        " planes=" + std::to_string(planes) + " radius=" + std::to_string(c.setup.radius) +
        " threshold=" + std::to_string(c.setup.threshold) +
        " quality=" + std::to_string(c.setup.quality) + " mode=" + std::to_string(c.setup.mode) +
        " preview=" + std::to_string(c.setup.regionInMemory) +
        " budget=" + std::to_string(c.setup.bufferBudget);
    return c;
}

// Runs `count` random cases of blocks up to `maxSize` through one engine kernel on `threads`
// threads, and the reference.
void ExpectRandomCasesMatch(const KernelUnderTest& kernel, int32_t threads, unsigned seed,
                            int count, int32_t maxSize) {
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        RandomCase c = MakeRandomCase(random, maxSize);
        const RunRecord plain = RunEngine(false, c.image, c.setup);
        const KernelChoiceScope choice(kernel);
        c.setup.threads = threads;
        const RunRecord fast = RunEngine(true, c.image, c.setup);
        ExpectSameRun(fast, plain,
                      std::string(kernel.name) + ", " + std::to_string(threads) +
                          " threads: " + c.description);
        ASSERT_EQ(fast.threadsJoined, fast.threadsStarted);
        if (testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The random cases with one engine kernel on one number of threads: every pair is a test of
// its own, so the pairs run side by side. A kernel the processor lacks is skipped.
struct KernelOnThreads {
    RelaxKernelChoice kernel;
    const char* kernelName;
    int32_t threads;
};

void PrintTo(const KernelOnThreads& run, std::ostream* out) {
    *out << run.kernelName << " on " << run.threads;
}

class RandomEquality : public testing::TestWithParam<KernelOnThreads> {
protected:
    void SetUp() override {
        for (const KernelUnderTest& kernel : EngineKernels()) {
            if (kernel.choice == GetParam().kernel) {
                kernel_ = kernel;
                return;
            }
        }
        GTEST_SKIP() << "this processor cannot run the " << GetParam().kernelName << " kernel";
    }
    const KernelUnderTest& Kernel() const { return kernel_; }

private:
    KernelUnderTest kernel_{};
};

TEST_P(RandomEquality, SmallBlocksMatchTheReference) {
    ExpectRandomCasesMatch(Kernel(), GetParam().threads, 20261222, 700, 24);
}

TEST_P(RandomEquality, WiderBlocksMatchTheReference) {
    // Rows long enough for full strips, steady diagonals and long settled stretches.
    ExpectRandomCasesMatch(Kernel(), GetParam().threads, 7, 60, 90);
}

std::vector<KernelOnThreads> EveryKernelOnEveryThreadCount() {
    const KernelOnThreads kernels[] = {{relaxKernelAutomatic, "Automatic", 0},
                                       {relaxKernelPortable, "Portable", 0},
                                       {relaxKernelSse2, "Sse2", 0},
                                       {relaxKernelAvx2, "Avx2", 0},
                                       {relaxKernelAvx512, "Avx512", 0}};
    std::vector<KernelOnThreads> runs;
    for (const KernelOnThreads& kernel : kernels) {
        for (int32_t threads : {1, 2, 3, 7, 16}) {
            runs.push_back({kernel.kernel, kernel.kernelName, threads});
        }
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Kernels, RandomEquality,
                         testing::ValuesIn(EveryKernelOnEveryThreadCount()),
                         [](const testing::TestParamInfo<KernelOnThreads>& info) {
                             return std::string(info.param.kernelName) + "On" +
                                    std::to_string(info.param.threads) +
                                    (info.param.threads == 1 ? "Thread" : "Threads");
                         });

// Bands of many strips and long rows: the sweeps of one plane shared among threads, the strips
// of a sweep chasing each other along the rows, early stops of every kind. Each block is a test
// of its own, so the blocks run side by side.
struct TallCase {
    const char* name;
    int32_t height;
    int32_t width;
    int32_t planes;
    float radius;
    float threshold;
    int16_t quality;
    int16_t mode;
};

void PrintTo(const TallCase& t, std::ostream* out) {
    *out << t.name;
}

class TallBlocks : public testing::TestWithParam<TallCase> {};

TEST_P(TallBlocks, ThreadedRunsMatchTheReference) {
    const TallCase& t = GetParam();
    std::mt19937 random(5 + t.height);
    const TestImage image = MakeRandomImage(random, t.height, t.width, t.planes);
    RunSetup setup;
    setup.radius = t.radius;
    setup.threshold = t.threshold;
    setup.quality = t.quality;
    setup.mode = t.mode;
    const RunRecord plain = RunEngine(false, image, setup);
    for (const KernelUnderTest& kernel : EngineKernels()) {
        const KernelChoiceScope choice(kernel);
        for (int32_t threads : {1, 2, 3, 7, 16}) {
            setup.threads = threads;
            const RunRecord fast = RunEngine(true, image, setup);
            ExpectSameRun(fast, plain,
                          std::string(kernel.name) + ", " + std::to_string(threads) + " threads");
            EXPECT_EQ(fast.threadsJoined, fast.threadsStarted);
            // The budget leaves room for threads; one plane is shared by the vector sweeps only.
            if (threads > 1 && (t.planes > 1 || kernel.choice != relaxKernelPortable)) {
                EXPECT_GT(fast.threadsStarted, 0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EngineEquality, TallBlocks,
    testing::Values(TallCase{"ThreePlanesAtTheDefaults", 300, 200, 3, 3.0f, 25.0f, 5, 0},
                    TallCase{"OneGreyPlaneEdgeOverlay", 130, 97, 1, 10.0f, 25.0f, 15, 2},
                    TallCase{"TwoPlanesEdgesOnlyAtHigh", 70, 333, 2, 1.5f, 60.0f, 40, 1},
                    TallCase{"FourPlanesLowestThreshold", 257, 41, 4, 3.0f, 0.1f, 15, 0},
                    TallCase{"LongRowsAtHigh", 40, 1000, 3, 3.0f, 25.0f, 40, 0}),
    [](const testing::TestParamInfo<TallCase>& info) { return std::string(info.param.name); });

TEST(EngineEquality, DefaultsOnANoisyPhotoLikeBlockMatchTheReference) {
    std::mt19937 random(99);
    TestImage image = MakeImage(70, 130, 3);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t c = 0; c < 3; ++c) {
                const int base = (x < 60 ? 40 : 190) + (y > 35 ? 30 : 0) + c * 10;
                const int noise = std::uniform_int_distribution<int>(-25, 25)(random);
                image.At(y, x, c) = static_cast<uint8_t>(std::clamp(base + noise, 0, 255));
            }
        }
    }
    const int16_t modes[] = {0, 1, 2};
    const int16_t qualities[] = {5, 15, 40};
    for (int16_t mode : modes) {
        for (int16_t quality : qualities) {
            RunSetup setup;
            setup.quality = quality;
            setup.mode = mode;
            setup.bufferBudget = BudgetForBandHeight(9, image.width, 3, setup.radius);
            const RunRecord plain = RunEngine(false, image, setup);
            for (const KernelUnderTest& kernel : EngineKernels()) {
                const KernelChoiceScope choice(kernel);
                ExpectSameRun(RunEngine(true, image, setup), plain,
                              std::string(kernel.name) + ": quality " + std::to_string(quality) +
                                  " mode " + std::to_string(mode));
            }
        }
    }
}

TEST(EngineEquality, SettledRegionsNextToBusyOnesMatchTheReference) {
    // Flat areas settle after the first sweeps and get skipped, noisy ones beside them keep
    // going; full strips of rows, many sweeps.
    std::mt19937 random(31);
    TestImage image = MakeImage(60, 170, 2);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const bool busy = (x > 60 && x < 75) || (y > 40 && x > 120);
            for (int32_t c = 0; c < 2; ++c) {
                const int noise = busy ? std::uniform_int_distribution<int>(-30, 30)(random) : 0;
                image.At(y, x, c) = static_cast<uint8_t>(std::clamp(120 + 40 * c + noise, 0, 255));
            }
        }
    }
    RunSetup setup;
    setup.quality = 40;
    setup.threshold = 12.0f;
    const RunRecord plain = RunEngine(false, image, setup);
    for (const KernelUnderTest& kernel : EngineKernels()) {
        const KernelChoiceScope choice(kernel);
        ExpectSameRun(RunEngine(true, image, setup), plain, kernel.name);
    }
}

} // namespace
