// The relaxation kernel: sweeps, activity, clamps and the odd shapes of block.
#include <gtest/gtest.h>

#include <cpuid.h>

#include <random>
#include <vector>

#include "engine/EngineConstants.h"
#include "engine/ResponseTable.h"
#include "engine/StripSweep.h"
#include "engine/tests/KernelTestSupport.h"

namespace {

// With bw = 1 / 65536 the pull weight is 1, so a pixel's sum is v - 32 in plus its flows.
constexpr float unitPull = 1.0f / 65536.0f;

int32_t NoFlow(int32_t) {
    return 0;
}

// The first pass of Radius 3, Threshold 25, as a table function.
struct FirstPassTable {
    std::vector<int32_t> storage = std::vector<int32_t>(16386);
    float bw;
    FirstPassTable() {
        const BlockConstants block = ComputeBlockConstants(3.0f, 25.0f);
        const PassConstants pass = ComputePassConstants(block, 1.0f);
        BuildResponseTable(storage.data() + 8192, 8192, block.r2, pass.x, pass.s, pass.y, block.bw);
        bw = block.bw;
    }
    int32_t operator()(int32_t d) const { return storage[8192 + d]; }
};

std::vector<std::vector<uint8_t>> InteriorActivity(const KernelBlock& block) {
    std::vector<std::vector<uint8_t>> inner;
    for (int32_t y = 1; y + 1 < block.rows; ++y) {
        inner.emplace_back(block.activity[y].begin() + 1, block.activity[y].end() - 1);
    }
    return inner;
}

TEST(RelaxPlane, FlatBlockSettlesInOneSweep) {
    const FirstPassTable table;
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block(6, 7);
        block.Fill([](int32_t, int32_t) { return uint8_t{100}; });
        const auto before = block.work;
        RunRelaxPlane(kernel, block, table, table.bw, 25.0f, 1);
        EXPECT_EQ(block.work, before) << kernel.name;
        for (const auto& row : InteriorActivity(block)) {
            EXPECT_EQ(row, std::vector<uint8_t>(5, 0)) << kernel.name;
        }
    }
}

TEST(RelaxPlane, StepBeyondTheCutOffExchangesNothing) {
    // 0 next to 255 is far beyond the first pass's cut-off of about 62 grey levels; 100 next to
    // 120 is within it and must move.
    const FirstPassTable table;
    struct StepCase {
        uint8_t low;
        uint8_t high;
        bool moves;
    };
    const StepCase cases[] = {{0, 255, false}, {100, 120, true}};
    for (const KernelUnderTest& kernel : kernels) {
        for (const StepCase& c : cases) {
            KernelBlock block(6, 10);
            block.Fill([&](int32_t, int32_t x) { return x < 5 ? c.low : c.high; });
            const auto before = block.work;
            RunRelaxPlane(kernel, block, table, table.bw, 25.0f, 5);
            EXPECT_EQ(block.work != before, c.moves)
                << kernel.name << " " << int(c.low) << "|" << int(c.high);
        }
    }
}

TEST(RelaxPlane, WidthTwoVisitsNothingAndCopiesTheBorder) {
    const FirstPassTable table;
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block(5, 2);
        block.Fill([](int32_t y, int32_t x) { return static_cast<uint8_t>(50 + 30 * y + 7 * x); });
        const auto before = block.work;
        RunRelaxPlane(kernel, block, table, table.bw, 25.0f, 5);
        EXPECT_EQ(block.work[0], before[0]) << kernel.name;
        EXPECT_EQ(block.work[4], before[4]) << kernel.name;
        for (int32_t y = 1; y <= 3; ++y) {
            EXPECT_EQ(block.work[y][0], before[y][1]) << kernel.name << " row " << y;
            EXPECT_EQ(block.work[y][1], before[y][1]) << kernel.name << " row " << y;
            EXPECT_EQ(block.activity[y], std::vector<uint8_t>(2, 1)) << kernel.name;
        }
    }
}

TEST(RelaxPlane, WidthOneIsLeftAlone) {
    const FirstPassTable table;
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block(5, 1);
        block.Fill([](int32_t y, int32_t) { return static_cast<uint8_t>(20 + 50 * y); });
        const auto before = block.work;
        RunRelaxPlane(kernel, block, table, table.bw, 25.0f, 5);
        EXPECT_EQ(block.work, before) << kernel.name;
    }
}

TEST(RelaxPlane, QualityIsTheNumberOfSweeps) {
    // With threshold 0 every pixel whose sum is not exactly 0 stays active, so as long as every
    // sweep ends with all interior pixels active, q sweeps in one call equal q one-sweep calls.
    const FirstPassTable table;
    const int32_t qualities[] = {5, 15, 40};
    for (const KernelUnderTest& kernel : kernels) {
        for (int32_t quality : qualities) {
            std::mt19937 random(11);
            KernelBlock start(6, 9);
            start.Fill([&](int32_t, int32_t) {
                return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
            });
            KernelBlock bySweeps = start;
            std::vector<std::vector<std::vector<int16_t>>> afterSweep;
            for (int32_t sweep = 0; sweep <= quality; ++sweep) {
                RunRelaxPlane(kernel, bySweeps, table, table.bw, 0.0f, 1);
                for (const auto& row : InteriorActivity(bySweeps)) {
                    ASSERT_EQ(row, std::vector<uint8_t>(7, 1)) << kernel.name << " sweep " << sweep;
                }
                afterSweep.push_back(bySweeps.work);
            }
            ASSERT_NE(afterSweep[quality - 2], afterSweep[quality - 1]);
            ASSERT_NE(afterSweep[quality - 1], afterSweep[quality]);
            KernelBlock once = start;
            RunRelaxPlane(kernel, once, table, table.bw, 0.0f, quality);
            EXPECT_EQ(once.work, afterSweep[quality - 1]) << kernel.name << " quality " << quality;
        }
    }
}

TEST(RelaxPlane, NewValuesAreClampedToTheWorkRange) {
    // One interior pixel (a 3 x 3 block): up and down are the pixel itself, left and right are the
    // border columns. Two flows of 2^28 move it by 8192 work units, 2^27 by 4096.
    struct ClampCase {
        int32_t flow;
        int16_t neighbour;
        int16_t expected;
    };
    const ClampCase cases[] = {
        {1 << 28, -100, -8191},
        {1 << 28, 100, 8191},
        {1 << 27, -100, -4096},
        {1 << 27, 100, 4096},
    };
    for (const KernelUnderTest& kernel : kernels) {
        for (const ClampCase& c : cases) {
            KernelBlock block(3, 3);
            block.Fill([](int32_t, int32_t) { return uint8_t{0}; });
            block.work[1] = {c.neighbour, 0, c.neighbour};
            const int32_t flow = c.flow;
            RunRelaxPlane(
                kernel, block, [&](int32_t d) { return d > 0   ? flow
                                                       : d < 0 ? -flow
                                                               : 0; },
                unitPull, 25.0f, 1);
            EXPECT_EQ(block.work[1][1], c.expected) << kernel.name << " flow " << c.flow;
        }
    }
}

TEST(RelaxPlane, DifferencesBeyondTheTableReadItsOutermostEntries) {
    // 8191 between two -8191 border values: both differences are 16382. Read as T(8191) = 8191000
    // each, the sum is 16382000 + 8191 and the step 250.
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block(3, 3);
        block.Fill([](int32_t, int32_t) { return uint8_t{0}; });
        block.work[1] = {-8191, 8191, -8191};
        RunRelaxPlane(
            kernel, block, [](int32_t d) { return d * 1000; }, unitPull, 25.0f, 1);
        EXPECT_EQ(block.work[1][1], 7941) << kernel.name;

        KernelBlock mirrored(3, 3);
        mirrored.Fill([](int32_t, int32_t) { return uint8_t{255}; });
        mirrored.work[1] = {8191, -8191, 8191};
        RunRelaxPlane(
            kernel, mirrored, [](int32_t d) { return d * 1000; }, unitPull, 25.0f, 1);
        // Sum -16382000 + (-8191 - 8160).
        EXPECT_EQ(mirrored.work[1][1], -8191 + 250) << kernel.name;
    }
}

TEST(RelaxPlane, ActivityTestUsesTheSumNotTheStep) {
    // Threshold 0.1: Tpos 2097. The sums below move nothing (the step rounds to 0), yet a sum
    // beyond Tpos keeps the pixel active.
    struct ActivityCase {
        int16_t value;
        uint8_t active;
    };
    const ActivityCase cases[] = {{2097, 0}, {2098, 1}, {-2097, 0}, {-2098, 1}, {0, 0}};
    for (const KernelUnderTest& kernel : kernels) {
        for (const ActivityCase& c : cases) {
            KernelBlock block(3, 3);
            block.Fill([](int32_t, int32_t) { return uint8_t{0}; });
            block.work[1][1] = c.value;
            RunRelaxPlane(kernel, block, NoFlow, unitPull, 0.1f, 1);
            EXPECT_EQ(block.work[1][1], c.value) << kernel.name;
            EXPECT_EQ(block.activity[1][1], c.active) << kernel.name << " value " << c.value;
        }
    }
}

TEST(RelaxPlane, WakesReachTheRowAboveNextSweepAndTheOthersThisSweep) {
    // One pixel that never settles in the middle of a 5 x 5 block of settled ones. Its pixel
    // below and on the right are woken before their visit and settle again in the same sweep; the
    // ones above and on the left have been visited already and stay woken.
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block(5, 5);
        block.Fill([](int32_t, int32_t) { return uint8_t{0}; });
        block.work[2][2] = 3000;
        RunRelaxPlane(kernel, block, NoFlow, unitPull, 0.1f, 3);
        const std::vector<std::vector<uint8_t>> expected = {
            {0, 1, 0},
            {1, 1, 0},
            {0, 0, 0},
        };
        EXPECT_EQ(InteriorActivity(block), expected) << kernel.name;
    }
}

// Every strip sweep answers with the pixels it visited, the number the reference counts, so the
// sweep loop and the threads' wavefront can rely on one contract whichever kernel runs.
TEST(StripSweeps, EveryKernelCountsThePixelsItVisitsAsTheReferenceDoes) {
    struct Shape {
        int32_t rows;
        int32_t width;
    };
    // One interior row or column, strips of one, of less than eight and of more than sixteen
    // rows, widths under, at and past the vector kernels' blocks.
    const Shape shapes[] = {{3, 3}, {3, 40}, {7, 9}, {12, 24}, {18, 33}, {21, 70}, {40, 130}};
    const FirstPassTable table;
    std::mt19937 random(1907);
    for (const Shape& shape : shapes) {
        KernelBlock start(shape.rows, shape.width);
        // Flat patches (settle at once) beside noise (stays busy), so counts differ by sweep.
        std::uniform_int_distribution<int> noise(0, 60);
        start.Fill([&](int32_t y, int32_t x) {
            return static_cast<uint8_t>(((x / 5 + y / 4) % 2 == 0) ? 128 : 100 + noise(random));
        });
        KernelBlock expectedBlock = start;
        const std::vector<int64_t> expected =
            VisitsBySweep(kernels.back(), expectedBlock, table, table.bw, 25.0f, 4);
        ASSERT_FALSE(kernels.back().fast);
        for (const KernelUnderTest& kernel : EngineKernels()) {
            KernelBlock block = start;
            const std::vector<int64_t> visits =
                VisitsBySweep(kernel, block, table, table.bw, 25.0f, 4);
            EXPECT_EQ(visits, expected)
                << kernel.name << " on " << shape.rows << " x " << shape.width;
            EXPECT_EQ(block.work, expectedBlock.work)
                << kernel.name << " on " << shape.rows << " x " << shape.width;
        }
    }
}

// What the processor and the system offer, read here straight from the processor: its feature
// bits, and the system's word of which registers it saves.
struct ProcessorReport {
    bool avx2;
    bool avx512;
};

ProcessorReport ReportOfProcessor() {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) {
        return {};
    }
    const bool avx = (c & bit_AVX) != 0;
    const bool savedBySystem = (c & bit_OSXSAVE) != 0;
    if (!avx || !savedBySystem) {
        return {};
    }
    unsigned low = 0;
    unsigned high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // The vector registers' upper halves; then the mask registers and the rest of the wide ones.
    const bool wideSaved = (low & 6u) == 6u;
    const bool widestSaved = (low & 0xE6u) == 0xE6u;
    if (!wideSaved || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) {
        return {};
    }
    ProcessorReport report;
    report.avx2 = (b & bit_AVX2) != 0;
    const unsigned avx512Bits = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
    report.avx512 = report.avx2 && widestSaved && (b & avx512Bits) == avx512Bits;
    return report;
}

TEST(StripSweeps, EachVectorKernelIsOfferedExactlyWhereTheProcessorHasIt) {
    const ProcessorReport report = ReportOfProcessor();
    EXPECT_EQ(RelaxKernelAvailable(relaxKernelAvx2), report.avx2);
    EXPECT_EQ(RelaxKernelAvailable(relaxKernelAvx512), report.avx512);
    EXPECT_TRUE(RelaxKernelAvailable(relaxKernelPortable));
    EXPECT_TRUE(RelaxKernelAvailable(relaxKernelSse2));
    EXPECT_EQ(ChooseRelaxKernel(relaxKernelAvx2), report.avx2);
    EXPECT_EQ(ChooseRelaxKernel(relaxKernelAvx512), report.avx512);
    ChooseRelaxKernel(relaxKernelAutomatic);
    // The automatic choice is the widest there is.
    EXPECT_STREQ(CurrentStripKernel().name,
                 report.avx512 ? "avx512" : (report.avx2 ? "avx2" : "sse2"));
}

} // namespace
