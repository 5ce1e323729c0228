// The constants that Radius and Threshold become, against the worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/EngineConstants.h"

namespace {

TEST(BlockConstants, RadiusThreeThresholdTwentyFive) {
    const BlockConstants block = ComputeBlockConstants(3.0f, 25.0f);
    EXPECT_EQ(block.k, 937.5f);
    EXPECT_EQ(block.r2, 9.0f);
    EXPECT_EQ(block.fmin, static_cast<float>(1.0 / 36.0));
    // The expected value is a double, so this exact match holds only while invR2 keeps double
    // precision; 1/9 rounded to float would differ.
    EXPECT_EQ(block.invR2, 1.0 / 9.0);
    EXPECT_EQ(block.bw, 0.0322557129f);
}

TEST(BlockConstants, FminUsesTheUnroundedSquare) {
    // 0.1f squared is not a float; rounding r * r before dividing would give 24.999998 and
    // 1.5624999 here.
    EXPECT_EQ(ComputeBlockConstants(0.1f, 25.0f).fmin, 25.0f);
    // With the square kept exact, 1 / (4 * 0.16) = 1.5625, just as 1 / (4 * 0.01) = 25 above.
    EXPECT_EQ(ComputeBlockConstants(0.4f, 25.0f).fmin, 1.5625f);
}

// Expected s and x for one pass factor, the D of the failure messages. In the cases below, s * x
// stays near 104.1667, which is k / r2 = 937.5 / 9, while D sets how the two share it.
struct PassCase {
    float passFactor;
    float s;
    float x;
};

TEST(PassConstants, RadiusThreeThresholdTwentyFive) {
    const BlockConstants block = ComputeBlockConstants(3.0f, 25.0f);
    const PassCase cases[] = {
        {1.0f, 62.081936f, 1.677890f},
        {0.25f, 32.274860f, 3.227486f},
        {0.0625f, 18.399502f, 5.661385f},
    };
    for (const PassCase& c : cases) {
        const PassConstants pass = ComputePassConstants(block, c.passFactor);
        // The expected values carry six decimals, and neighbouring floats near 62 lie about 3.8e-6
        // apart, so s gets a wider tolerance than x.
        EXPECT_NEAR(pass.s, c.s, 5e-6) << "D = " << c.passFactor;
        EXPECT_NEAR(pass.x, c.x, 5e-7) << "D = " << c.passFactor;
        // y and g can be compared exactly because each D is a power of two: D = 0.0625 gives y = 4
        // and g = 8 with no rounding.
        EXPECT_EQ(pass.y, static_cast<float>(0.25 / c.passFactor)) << "D = " << c.passFactor;
        EXPECT_EQ(pass.g, 0.5 / c.passFactor) << "D = " << c.passFactor;
    }
}

struct ShapeCase {
    float passFactor;
    int32_t riseEnd;
    int32_t cutEnd;
    float step1;
    float slope2;
};

TEST(TableShape, RadiusThreeThresholdTwentyFive) {
    const BlockConstants block = ComputeBlockConstants(3.0f, 25.0f);
    const ShapeCase cases[] = {
        {1.0f, 53, 1986, 19025.193359375f, 16911.283203125f},
        {0.25f, 103, 1032, 19025.193359375f, 67645.1328125f},
        {0.0625f, 181, 588, 19025.193359375f, 270580.53125f},
    };
    for (const ShapeCase& c : cases) {
        const PassConstants pass = ComputePassConstants(block, c.passFactor);
        const TableShape shape =
            ComputeTableShape(8192, block.r2, pass.x, pass.s, pass.y, block.bw);
        EXPECT_EQ(shape.riseEnd, c.riseEnd) << "D = " << c.passFactor;
        EXPECT_EQ(shape.cutEnd, c.cutEnd) << "D = " << c.passFactor;
        // step1 is the same for the three pass factors, while slope2 grows fourfold each time D is
        // quartered.
        EXPECT_EQ(shape.step1, c.step1) << "D = " << c.passFactor;
        EXPECT_EQ(shape.slope2, c.slope2) << "D = " << c.passFactor;
    }
}

TEST(TableShape, LargestRadiusAndThresholdRiseOneStepAndCutAtTheLimit) {
    const BlockConstants block = ComputeBlockConstants(100.0f, 100.0f);
    const PassConstants pass = ComputePassConstants(block, 1.0f);
    const TableShape shape = ComputeTableShape(8192, block.r2, pass.x, pass.s, pass.y, block.bw);
    EXPECT_EQ(shape.riseEnd, 1);
    // The cut ends at 8192, the size passed in, so a cut may reach the table's end but must not go
    // past it.
    EXPECT_EQ(shape.cutEnd, 8192);
}

// The expected tpos is threshold * 2^21 / 100 with the fraction dropped: 0.1 gives 2097.152, hence
// 2097, and 100 gives 2097152.
struct TposCase {
    float threshold;
    int32_t tpos;
};

TEST(KernelConstants, ActivityThresholdByThreshold) {
    const TposCase cases[] = {
        {25.0f, 524288},
        {0.1f, 2097},
        {100.0f, 2097152},
        {0.0f, 0},
    };
    for (const TposCase& c : cases) {
        EXPECT_EQ(ComputeKernelConstants(0.5f, c.threshold).tpos, c.tpos) << c.threshold;
    }
}

TEST(KernelConstants, PullWeightTruncatesBwInSixteenSixteen) {
    // 0.0322557129 * 65536 = 2113.91...
    EXPECT_EQ(ComputeKernelConstants(0.0322557129f, 25.0f).bfix, 2113);
    EXPECT_EQ(ComputeKernelConstants(0.5f, 25.0f).bfix, 32768);
}

// The vector sweeps multiply the pull by its weight in two 16-bit halves, so the weight must stay
// within 0 ... 65534 for every Radius a user can set (0.1 ... 100.0); the largest is at the
// smallest Radius.
TEST(KernelConstants, PullWeightFitsTwoSixteenBitHalvesAcrossTheRadiusRange) {
    int32_t largest = 0;
    // Counting whole tenths keeps rounding errors from piling up, as they would when adding 0.1f
    // repeatedly, and makes the last radius exactly 100.
    for (int32_t tenths = 1; tenths <= 1000; ++tenths) {
        const float radius = static_cast<float>(tenths / 10.0);
        const int32_t bfix =
            ComputeKernelConstants(ComputeBlockConstants(radius, 25.0f).bw, 25.0f).bfix;
        EXPECT_GE(bfix, 0) << radius;
        EXPECT_LE(bfix, 65534) << radius;
        largest = std::max(largest, bfix);
    }
    // The first step's radius is the same float as 0.1f, so equality here shows that no larger
    // radius gives a greater weight.
    EXPECT_EQ(largest, ComputeKernelConstants(ComputeBlockConstants(0.1f, 25.0f).bw, 25.0f).bfix);
}

// The expected limits fit planes * threshold^2 / (2 * radius): 3 * 625 / 6 = 312.5 for the first
// case and 3 * 100 / 2 = 150 for the third.
struct EdgeCase {
    int32_t planes;
    float radius;
    float threshold;
    float edgeLimit;
    int32_t e;
};

TEST(EdgeLimit, ByPlanesRadiusAndThreshold) {
    const EdgeCase cases[] = {
        {3, 3.0f, 25.0f, 312.5f, 313},
        {1, 3.0f, 25.0f, 104.166664f, 104},
        {3, 1.0f, 10.0f, 150.0f, 150},
        {4, 100.0f, 0.1f, 0.0002f, 0},
    };
    for (const EdgeCase& c : cases) {
        const float limit = ComputeEdgeLimit(c.planes, c.radius, c.threshold);
        EXPECT_FLOAT_EQ(limit, c.edgeLimit) << c.planes << " " << c.radius << " " << c.threshold;
        // The 312.5 case pins the rounding of halves: it must go up to 313, where rounding to even
        // would give 312. A tiny limit such as 0.0002 becomes 0.
        EXPECT_EQ(EdgeLimitInteger(limit), c.e)
            << c.planes << " " << c.radius << " " << c.threshold;
    }
}

struct TruncateCase {
    double value;
    int32_t expected;
};

// A plain C++ cast of NaN or of a value outside the int32_t range is undefined, so these inputs
// need results of their own: the nearest end of the range, or 0 for NaN. 2147483647.5 sits on the
// border, where dropping the fraction and saturating both give INT32_MAX.
TEST(TruncateToInt32, DropsTheFractionAndSaturates) {
    const TruncateCase cases[] = {
        {2.99, 2},
        {-2.99, -2},
        {0.5, 0},
        {-0.5, 0},
        {1e12, INT32_MAX},
        {-1e12, INT32_MIN},
        {2147483647.5, INT32_MAX},
        {std::nan(""), 0},
    };
    for (const TruncateCase& c : cases) {
        EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
    }
}

} // namespace
