/*
 * Derives, by plain arithmetic without shared state, the numbers that steer smoothing. The block
 * constants come first, each pass's constants follow from them and the pass factor, and the table
 * shape uses both. Intermediate results are narrowed to float at fixed points, so moving a cast
 * can change the output.
 */
#include "engine/EngineConstants.h"

#include <cmath>

int32_t TruncateToInt32(double value) {
    // NaN alone differs from itself; it would pass both range tests below and reach a cast that is
    // undefined for it.
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

BlockConstants ComputeBlockConstants(float radius, float threshold) {
    const double r = radius;
    const double t = threshold;
    BlockConstants block;
    block.k = static_cast<float>(r * t * t * 0.5);
    block.r2 = static_cast<float>(r * r);
    block.fmin = static_cast<float>(1.0 / (4.0 * r * r));
    // Inverts the rounded r2, not r * r, so that both constants describe the same stiffness.
    block.invR2 = 1.0 / static_cast<double>(block.r2);
    block.q = std::sqrt(std::sqrt(2.0 * r) + 2.0);
    block.bw = static_cast<float>((2.0 / (block.q / (r / std::sqrt(2.0) + 1.0) + 1.0)) /
                                  (4.0 * r * r + 1.0));
    return block;
}

PassConstants ComputePassConstants(const BlockConstants& block, float passFactor) {
    PassConstants pass;
    // Factor 1 gives g = 0.5 and y = 0.25; factor 1/4 gives g = 2 and y = 1.
    pass.g = 0.5 / static_cast<double>(passFactor);
    const double k = block.k;
    pass.s = static_cast<float>(std::sqrt((2.0 / pass.g + block.invR2) * k));
    pass.y = static_cast<float>(pass.g * 0.5);
    pass.x = static_cast<float>(k / (static_cast<double>(pass.s) * static_cast<double>(block.r2)));
    return pass;
}

namespace {

int32_t TruncateAtMost(double value, int32_t limit) {
    const int32_t truncated = TruncateToInt32(value);
    return truncated > limit ? limit : truncated;
}

} // namespace

TableShape ComputeTableShape(int32_t limit, float r2, float x, float s, float y, float bw) {
    TableShape shape;
    shape.riseEnd = TruncateAtMost(32.0 * static_cast<double>(x), limit);
    shape.cutEnd = TruncateAtMost(32.0 * static_cast<double>(s), limit);
    shape.step1 = static_cast<float>(static_cast<double>(r2) * bw * 65536.0);
    const float y32 = static_cast<float>(32.0 * static_cast<double>(y));
    shape.slope2 = static_cast<float>(static_cast<double>(y32) * bw * 65536.0);
    return shape;
}

KernelConstants ComputeKernelConstants(float bw, float threshold) {
    KernelConstants constants;
    constants.bfix = TruncateToInt32(static_cast<double>(bw) * 65536.0);
    // Held in 64 bits because 50 - scaled would overflow when the conversion saturates at
    // INT32_MIN. Threshold 10 gives scaled = -20971520 and tpos = 20971570 / 100 = 209715.
    const int64_t scaled = TruncateToInt32(static_cast<double>(threshold) * -2097152.0);
    constants.tpos = static_cast<int32_t>((50 - scaled) / 100);
    return constants;
}

float ComputeEdgeLimit(int32_t planes, float radius, float threshold) {
    const float twoR = static_cast<float>(2.0 * static_cast<double>(radius));
    const double t = threshold;
    // Three planes, radius 2 and threshold 10 give 3 * 100 / 4 = 75.
    return static_cast<float>(static_cast<double>(planes) * t * t / static_cast<double>(twoR));
}

int32_t EdgeLimitInteger(float edgeLimit) {
    return TruncateToInt32(static_cast<double>(edgeLimit) + 0.5);
}
