// A pass's table as its two line pieces: the shape gives every entry of the extended table, and
// the kernel that computes flows from shapes takes only shapes that do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/EngineConstants.h"
#include "engine/RelaxKernel.h"
#include "engine/ResponseShape.h"
#include "engine/ResponseTable.h"
#include "engine/StripSweep.h"

namespace {

struct PassCase {
    const char* name;
    float radius;
    float threshold;
    float passFactor;
};

// The ends of every range: no rising piece, no falling one, the cut-off at the table's end, the
// rising piece past the cut-off, a cut-off below one work unit.
const PassCase passCases[] = {
    {"DefaultsFirstPass", 3.0f, 25.0f, 1.0f},
    {"DefaultsLastPass", 3.0f, 25.0f, 0.0625f},
    {"RadiusHalf", 0.5f, 25.0f, 1.0f},
    {"RadiusHalfThreshold100", 0.5f, 100.0f, 1.0f},
    {"Radius10LastPass", 10.0f, 25.0f, 1.0f / 256.0f},
    {"Radius100Threshold100", 100.0f, 100.0f, 1.0f},
    {"Radius100Threshold100LastPass", 100.0f, 100.0f, 1.0f / 16384.0f},
    {"Threshold0.1", 3.0f, 0.1f, 0.25f},
    {"ThresholdZero", 3.0f, 0.0f, 1.0f},
    {"Radius1Threshold60", 1.0f, 60.0f, 0.25f},
};

struct PassTable {
    std::vector<int32_t> storage = std::vector<int32_t>(relaxTableEntries, 0);
    ResponseShape shape{};
    int32_t* centre() { return storage.data() + relaxTableCentre; }
};

PassTable Build(const PassCase& c) {
    const BlockConstants block = ComputeBlockConstants(c.radius, c.threshold);
    const PassConstants pass = ComputePassConstants(block, c.passFactor);
    PassTable table;
    BuildResponseTable(table.centre(), responseTableLimit, block.r2, pass.x, pass.s, pass.y,
                       block.bw);
    ExtendResponseTable(table.centre());
    table.shape = ShapeOfResponse(
        ComputeTableShape(responseTableLimit, block.r2, pass.x, pass.s, pass.y, block.bw), pass.s);
    return table;
}

// The shape's value for d, as its definition reads.
int32_t ShapeValue(const ResponseShape& shape, int32_t d) {
    const int32_t a = std::abs(d) < 8191 ? std::abs(d) : 8191;
    if (a >= shape.cutEnd) {
        return 0;
    }
    const double line =
        a < shape.riseEnd ? shape.riseSlope * a : shape.fallStart + shape.fallSlope * a;
    const int32_t magnitude = static_cast<int32_t>(std::trunc(line));
    return d < 0 ? -magnitude : magnitude;
}

class ShapeOfPass : public testing::TestWithParam<PassCase> {};

TEST_P(ShapeOfPass, GivesEveryEntryOfTheExtendedTable) {
    PassTable table = Build(GetParam());
    int32_t wrong = 0;
    for (int32_t d = -relaxTableReach; d < relaxTableReach; ++d) {
        if (ShapeValue(table.shape, d) != table.centre()[d] && ++wrong <= 3) {
            ADD_FAILURE() << "difference " << d << ": shape " << ShapeValue(table.shape, d)
                          << ", table " << table.centre()[d];
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(ShapeOfPass, TheComputingKernelTakesItAndRefusesATableItDoesNotGive) {
    if (!RelaxKernelAvailable(relaxKernelAvx512)) {
        GTEST_SKIP() << "this processor cannot run the avx512 kernel";
    }
    PassTable table = Build(GetParam());
    EXPECT_TRUE(avx512StripKernel.checkShape(table.shape, table.centre()));
    // One entry off, at each end of the range and in the middle.
    for (const int32_t d : {-relaxTableReach, -1, 1, 37, 8191, relaxTableReach - 1}) {
        table.centre()[d] += 1;
        EXPECT_FALSE(avx512StripKernel.checkShape(table.shape, table.centre())) << d;
        table.centre()[d] -= 1;
    }
    // A rising piece one entry longer gives another table, wherever both pieces are there.
    ResponseShape longer = table.shape;
    longer.riseEnd += 1;
    bool differs = false;
    for (int32_t d = 0; d < relaxTableReach; ++d) {
        differs |= ShapeValue(longer, d) != table.centre()[d];
    }
    EXPECT_EQ(avx512StripKernel.checkShape(longer, table.centre()), !differs);
}

INSTANTIATE_TEST_SUITE_P(Passes, ShapeOfPass, testing::ValuesIn(passCases),
                         [](const testing::TestParamInfo<PassCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = c == '.' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
