// The sequence of passes over a block and the treatment of its first and last rows.
#include <gtest/gtest.h>

#include <random>

#include "engine/tests/KernelTestSupport.h"

namespace {

struct PassCountCase {
    float radius;
    int32_t passes;
};

// The count steps up at 0.5 and then at each power of two up to 64: 3.9 gives 3 passes, 4.0 gives
// 4. Each limit is tried with a value just below it or on it, and 100 shows that the count is
// still 8 past 64.
TEST(PassSchedule, PassCountByRadius) {
    const PassCountCase cases[] = {
        {0.1f, 0},  {0.4f, 0},  {0.49f, 0}, {0.5f, 1},  {0.9f, 1},  {1.0f, 2},   {1.9f, 2},
        {2.0f, 3},  {3.0f, 3},  {3.9f, 3},  {4.0f, 4},  {7.9f, 4},  {8.0f, 5},   {15.9f, 5},
        {16.0f, 6}, {31.9f, 6}, {32.0f, 7}, {63.9f, 7}, {64.0f, 8}, {100.0f, 8},
    };
    for (const KernelUnderTest& kernel : kernels) {
        for (const PassCountCase& c : cases) {
            KernelBlock block(4, 4);
            block.Fill([](int32_t y, int32_t x) { return static_cast<uint8_t>(y * 40 + x * 9); });
            EXPECT_EQ(RunSchedule(kernel, block, c.radius, 25.0f, 5), c.passes)
                << kernel.name << " radius " << c.radius;
        }
    }
}

// The fixed seed gives every kernel the same noise, so a failure can be repeated and belongs to
// the kernel named in the message.
KernelBlock NoisyBlock(int32_t rows, int32_t width, unsigned seed) {
    std::mt19937 random(seed);
    KernelBlock block(rows, width);
    block.Fill([&](int32_t, int32_t) {
        return static_cast<uint8_t>(std::uniform_int_distribution<int>(60, 200)(random));
    });
    return block;
}

// Even with no pass to run, the schedule still copies row 1 into row 0 and row 4 into row 5. The
// rows between must keep their values exactly.
TEST(PassSchedule, BelowHalfARadiusOnlyTheOuterRowsChange) {
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block = NoisyBlock(6, 9, 3);
        const auto before = block.work;
        EXPECT_EQ(RunSchedule(kernel, block, 0.4f, 25.0f, 40), 0) << kernel.name;
        EXPECT_EQ(block.work[0], before[1]) << kernel.name;
        for (int32_t y = 1; y <= 4; ++y) {
            EXPECT_EQ(block.work[y], before[y]) << kernel.name << " row " << y;
        }
        EXPECT_EQ(block.work[5], before[4]) << kernel.name;
    }
}

TEST(PassSchedule, OuterRowsTakeTheirNeighboursAfterSmoothing) {
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block = NoisyBlock(7, 11, 4);
        const auto before = block.work;
        std::vector<int16_t*> pointers;
        EXPECT_EQ(RunSchedule(kernel, block, 3.0f, 25.0f, 5, &pointers), 3) << kernel.name;
        // Without this check the two comparisons below would also hold for a schedule that copied
        // the outer rows and smoothed nothing.
        EXPECT_NE(block.work[3], before[3]) << kernel.name << ": the interior was smoothed";
        EXPECT_EQ(block.work[0], block.work[1]) << kernel.name;
        EXPECT_EQ(block.work[6], block.work[5]) << kernel.name;
        // The row list is back as it was.
        for (int32_t y = 0; y < block.rows; ++y) {
            // A list left aliased would have entry 0 pointing at row 1's data, and a caller using
            // it afterwards would never reach the real first row.
            EXPECT_EQ(pointers[y], block.work[y].data()) << kernel.name << " row " << y;
        }
    }
}

// Equal neighbours exchange nothing, also at a Radius and Threshold whose first table has no
// rising part (its falling part starts at a difference of 0): a flat block keeps its exact work
// values, its outer rows included.
TEST(PassSchedule, FlatBlockKeepsItsWorkValuesWhenTheFirstTableHasNoRisingPart) {
    const float parameters[][2] = {{100.0f, 50.0f}, {100.0f, 10.0f}, {20.0f, 3.0f}, {5.0f, 0.5f}};
    for (const KernelUnderTest& kernel : kernels) {
        for (const auto& p : parameters) {
            KernelBlock block(6, 9);
            block.Fill([](int32_t, int32_t) { return uint8_t{140}; });
            RunSchedule(kernel, block, p[0], p[1], 40);
            for (int32_t y = 0; y < block.rows; ++y) {
                for (int32_t x = 0; x < block.width; ++x) {
                    // Compares with the exact work value, 140 * 32 = 4480, so a drift of a single
                    // work unit fails even though it would vanish when rounded to a pixel. The
                    // assertion ends the test at the first such pixel, which keeps the output
                    // short.
                    ASSERT_EQ(block.work[y][x], 140 * 32)
                        << kernel.name << " radius " << p[0] << " threshold " << p[1] << " at " << y
                        << "," << x;
                }
            }
        }
    }
}

// Two rows have no interior, so nothing is smoothed. Row 0 takes row 1, and row 1 must still hold
// its starting values, which is why `second` is copied before the run.
TEST(PassSchedule, TwoRowBlockEndsWithTheSecondRowTwice) {
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block = NoisyBlock(2, 8, 5);
        const auto second = block.work[1];
        RunSchedule(kernel, block, 3.0f, 25.0f, 40);
        EXPECT_EQ(block.work[0], second) << kernel.name;
        EXPECT_EQ(block.work[1], second) << kernel.name;
    }
}

// Radius 3 means three passes on a larger block, yet here the count is 0: a single row has no
// neighbour to take values from, and it must come back untouched.
TEST(PassSchedule, OneRowBlockIsLeftAsItIs) {
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block = NoisyBlock(1, 8, 6);
        const auto before = block.work;
        EXPECT_EQ(RunSchedule(kernel, block, 3.0f, 25.0f, 40), 0) << kernel.name;
        EXPECT_EQ(block.work, before) << kernel.name;
    }
}

// A single column has no interior pixel, so rows 1 to 4 stay as they were at any radius. The outer
// rows are still copied, as in the run with no passes. The pass count is left unchecked.
TEST(PassSchedule, OneColumnBlockOnlyTakesItsOuterRowsFromTheirNeighbours) {
    for (const KernelUnderTest& kernel : kernels) {
        KernelBlock block = NoisyBlock(6, 1, 7);
        const auto before = block.work;
        RunSchedule(kernel, block, 3.0f, 25.0f, 40);
        EXPECT_EQ(block.work[0], before[1]) << kernel.name;
        for (int32_t y = 1; y <= 4; ++y) {
            EXPECT_EQ(block.work[y], before[y]) << kernel.name << " row " << y;
        }
        EXPECT_EQ(block.work[5], before[4]) << kernel.name;
    }
}

} // namespace
