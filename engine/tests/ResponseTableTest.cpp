// The response table of a pass, against the worked values, and the kernel's extension of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/EngineConstants.h"
#include "engine/RelaxKernel.h"
#include "engine/ResponseTable.h"
#include "engine/reference/ReferenceEngine.h"

namespace {

using TableBuilder = void (*)(int32_t*, int32_t, float, float, float, float, float);

// Pairs a builder with the name that failure messages print, so one loop can run the same checks
// on each.
struct Builder {
    const char* name;
    TableBuilder build;
};

// Both builders are held to the same exact integers, so a change of values in only one of them
// shows up here.
const Builder builders[] = {
    {"engine", &BuildResponseTable},
    {"reference", &reference::BuildResponseTable},
};

// Preset into the storage before a build, so an entry the builder skipped, or one it wrote outside
// its range, can be told from a computed value.
constexpr int32_t sentinel = 0x5A5A5A5A;

// Storage for -8192 ... 8193 preset to a sentinel, built for one pass.
struct BuiltTable {
    std::vector<int32_t> storage = std::vector<int32_t>(16386, sentinel);
    // Computed on each call, not stored, so it still points into this object's own storage after a
    // BuiltTable is copied or moved.
    int32_t* centre() { return storage.data() + 8192; }
    int32_t at(int32_t d) { return centre()[d]; }
};

BuiltTable Build(TableBuilder build, float radius, float threshold, float passFactor) {
    const BlockConstants block = ComputeBlockConstants(radius, threshold);
    const PassConstants pass = ComputePassConstants(block, passFactor);
    BuiltTable table;
    // 8192 is an exclusive limit: the builder fills -8191 to 8191 and must leave the sentinel at
    // -8192, 8192 and 8193.
    build(table.centre(), 8192, block.r2, pass.x, pass.s, pass.y, block.bw);
    return table;
}

struct EntryCase {
    int32_t d;
    int32_t value;
};

// The values touch each piece: up to 52 every difference adds about 19025, 53 already lies on the
// falling part, 1985 holds the last nonzero entry and 1986 is the cut-off.
TEST(ResponseTable, WorkedEntriesOfTheFirstPassOfRadiusThreeThresholdTwentyFive) {
    const EntryCase cases[] = {
        {0, 0}, {1, 19025}, {2, 38050}, {52, 989310}, {53, 1021875}, {1985, 857}, {1986, 0},
    };
    for (const Builder& builder : builders) {
        BuiltTable table = Build(builder.build, 3.0f, 25.0f, 1.0f);
        for (const EntryCase& c : cases) {
            EXPECT_EQ(table.at(c.d), c.value) << builder.name << " T(" << c.d << ")";
            EXPECT_EQ(table.at(-c.d), -c.value) << builder.name << " T(" << -c.d << ")";
        }
    }
}

TEST(ResponseTable, IsOddAndWritesExactlyMinus8191To8191) {
    const float parameters[][3] = {
        {3.0f, 25.0f, 1.0f}, {3.0f, 25.0f, 0.0625f}, {100.0f, 100.0f, 1.0f},
        {0.5f, 0.1f, 1.0f},  {0.5f, 100.0f, 1.0f},   {57.3f, 12.9f, 0.25f},
    };
    for (const Builder& builder : builders) {
        for (const auto& p : parameters) {
            BuiltTable table = Build(builder.build, p[0], p[1], p[2]);
            for (int32_t d = 1; d <= 8191; ++d) {
                // An unwritten pair fails here too, since the sentinel is not its own negative.
                ASSERT_EQ(table.at(-d), -table.at(d)) << builder.name << " d " << d;
                ASSERT_NE(table.at(d), sentinel) << builder.name << " d " << d;
            }
            EXPECT_EQ(table.at(-8192), sentinel) << builder.name;
            EXPECT_EQ(table.at(8192), sentinel) << builder.name;
            EXPECT_EQ(table.at(8193), sentinel) << builder.name;
        }
    }
}

TEST(ResponseTable, RisingPartAccumulatesTheStepAndFallingPartReachesZeroAtTheCutOff) {
    const BlockConstants block = ComputeBlockConstants(3.0f, 25.0f);
    const PassConstants pass = ComputePassConstants(block, 0.25f);
    const TableShape shape = ComputeTableShape(8192, block.r2, pass.x, pass.s, pass.y, block.bw);
    for (const Builder& builder : builders) {
        BuiltTable table = Build(builder.build, 3.0f, 25.0f, 0.25f);
        // The expected value is a running sum cut to an integer, not d * step1: repeated addition
        // can round differently, and the comparison is exact.
        double acc = 0.0;
        for (int32_t d = 0; d < shape.riseEnd; ++d) {
            EXPECT_EQ(table.at(d), static_cast<int32_t>(acc)) << builder.name << " d " << d;
            acc += shape.step1;
        }
        // cutEnd is the first zero entry, so the one before it must still be positive; a cut-off
        // one entry early or late fails one of these two checks.
        EXPECT_GT(table.at(shape.cutEnd - 1), 0) << builder.name;
        for (int32_t d = shape.cutEnd; d <= 8191; ++d) {
            ASSERT_EQ(table.at(d), 0) << builder.name << " d " << d;
        }
    }
}

TEST(ResponseTable, WithNoRisingPartTheCentreStaysZero) {
    // Radius 100, Threshold 10: 32 X is below 1, so the falling part starts at d = 0. Its first
    // step still advances h, so T(1) is taken a 32nd of a grey level into the falling part.
    const BlockConstants block = ComputeBlockConstants(100.0f, 10.0f);
    const PassConstants pass = ComputePassConstants(block, 1.0f);
    const TableShape shape = ComputeTableShape(8192, block.r2, pass.x, pass.s, pass.y, block.bw);
    ASSERT_EQ(shape.riseEnd, 0);
    const double s = static_cast<double>(pass.s);
    const double slope2 = static_cast<double>(shape.slope2);
    // Gives the check on T(0) its meaning: the falling line is nonzero at d = 0, so a zero there
    // shows that the centre is not taken from that line.
    ASSERT_GT(static_cast<int32_t>(s * slope2), 0);
    for (const Builder& builder : builders) {
        BuiltTable table = Build(builder.build, 100.0f, 10.0f, 1.0f);
        EXPECT_EQ(table.at(0), 0) << builder.name;
        EXPECT_EQ(table.at(1), static_cast<int32_t>((s - 0.03125) * slope2)) << builder.name;
        EXPECT_EQ(table.at(2), static_cast<int32_t>((s - 0.0625) * slope2)) << builder.name;
        EXPECT_EQ(table.at(-1), -table.at(1)) << builder.name;
    }
}

TEST(ExtendResponseTable, CarriesTheOutermostEntriesToTheEndsOfTheStorage) {
    const BlockConstants block = ComputeBlockConstants(100.0f, 100.0f);
    const PassConstants pass = ComputePassConstants(block, 1.0f);
    std::vector<int32_t> storage(relaxTableEntries, sentinel);
    int32_t* table = storage.data() + relaxTableCentre;
    BuildResponseTable(table, 8192, block.r2, pass.x, pass.s, pass.y, block.bw);
    // A copy of the 16383 built entries, with d at index d + 8191, taken before the extension to
    // show that extending leaves them as they were.
    std::vector<int32_t> built(table - 8191, table + 8192);
    ExtendResponseTable(table);
    // With a zero here, an extension that merely filled in zeros would pass as well.
    ASSERT_NE(table[8191], 0);
    for (int32_t d = -8191; d <= 8191; ++d) {
        ASSERT_EQ(table[d], built[d + 8191]) << d;
    }
    for (int32_t d = 8192; d < relaxTableReach; ++d) {
        ASSERT_EQ(table[d], table[8191]) << d;
    }
    // The negative side runs one entry further, to -relaxTableReach, while the positive side ends
    // at relaxTableReach - 1.
    for (int32_t d = 8192; d <= relaxTableReach; ++d) {
        ASSERT_EQ(table[-d], table[-8191]) << -d;
    }
}

} // namespace
