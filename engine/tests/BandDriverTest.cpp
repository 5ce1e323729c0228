// The banded driver: band layout, host requests and progress, preview runs, memory and the odd
// shapes of area.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/BandGeometry.h"
#include "engine/PlaneTransfer.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

// Lets one test body hold both implementations to the same expectations. The flag is passed on as
// RunEngine's first argument; the name only labels failures.
struct EngineUnderTest {
    const char* name;
    bool fast;
};

const EngineUnderTest engines[] = {{"engine", true}, {"reference", false}};

// Row ranges of one band, counted from the top of the area, with exclusive ends.
struct RowsCase {
    int32_t outputStart;
    int32_t outputEnd;
    int32_t readStart;
    int32_t readEnd;
};

// The height follows from (4,000,000 - 65,536 - 8 * 1000 * 4) / (2 * 1000 * 5) = 390.2, truncated
// to 390 and capped at 256 for a host run. The working rows are then 256 + 2 + 2 * 3 = 264.
TEST(PlanBands, BudgetOfFourMillionForAThousandColumnsOfThreePlanes) {
    const BandPlan host = PlanBands(1000, 1000, 3, 3.0f, 4000000, false);
    EXPECT_EQ(host.error, 0);
    EXPECT_EQ(host.bandHeight, 256);
    EXPECT_EQ(host.bandCount, 4);
    EXPECT_EQ(host.rowsAlloc, 264);
    EXPECT_EQ(host.overlap, 3);
    // The preview does not cap: the band height as computed.
    EXPECT_EQ(PlanBands(1000, 1000, 3, 3.0f, 4000000, true).bandHeight, 390);

    // Each band starts 255 rows after the one before, so neighbours share one output row. Reading
    // reaches 3 rows further on both sides and stops at the edges of the area: band 2 writes 510
    // to 766 and reads 507 to 769, while band 3 is cut off at 1000.
    const RowsCase bands[] = {
        {0, 256, 0, 259}, {255, 511, 252, 514}, {510, 766, 507, 769}, {765, 1000, 762, 1000}};
    for (int32_t j = 0; j < 4; ++j) {
        const BandRows rows = RowsOfBand(host, 1000, j);
        EXPECT_EQ(rows.outputStart, bands[j].outputStart) << j;
        EXPECT_EQ(rows.outputEnd, bands[j].outputEnd) << j;
        EXPECT_EQ(rows.readStart, bands[j].readStart) << j;
        EXPECT_EQ(rows.readEnd, bands[j].readEnd) << j;
    }
}

// Any fraction costs a whole extra row, so 1.1 already needs 2. Even a radius of 0.1 keeps an
// overlap of 1, which the copying of outer rows at band borders relies on.
TEST(PlanBands, OverlapIsTheRadiusRoundedUp) {
    const std::pair<float, int32_t> cases[] = {
        {0.1f, 1}, {1.0f, 1}, {1.1f, 2}, {3.0f, 3}, {99.9f, 100}};
    for (const auto& [radius, overlap] : cases) {
        EXPECT_EQ(PlanBands(100, 10, 1, radius, 8000000, false).overlap, overlap) << radius;
    }
}

// The same layout as in the plan above, seen from the host's side. All four bounds of a request
// are shifted by filterTop: band 1 writes 255 to 511 and reads 252 to 514, which becomes 295 to
// 551 and 292 to 554.
TEST(BandDriver, HostRunOfTheBandExampleRequestsFourBands) {
    TestImage image = MakeImage(1000, 1000, 3, 77);
    RunSetup setup;
    setup.bufferBudget = 8000000; // the driver takes half: 4,000,000
    setup.filterTop = 40;
    const RunRecord run = RunEngine(true, image, setup);
    ASSERT_EQ(run.result, 0);
    const BandRequest expected[] = {
        {40, 299, 40, 296}, {292, 554, 295, 551}, {547, 809, 550, 806}, {802, 1040, 805, 1040}};
    ASSERT_EQ(run.requests.size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(run.requests[j].sourceTop, expected[j].sourceTop) << j;
        EXPECT_EQ(run.requests[j].sourceBottom, expected[j].sourceBottom) << j;
        EXPECT_EQ(run.requests[j].destTop, expected[j].destTop) << j;
        EXPECT_EQ(run.requests[j].destBottom, expected[j].destBottom) << j;
    }
    // Progress is reported after a band is finished, as a zero-based index with the total, so the
    // last report is 3 of 4 and not 4 of 4.
    const std::vector<std::pair<int32_t, int32_t>> progress = {{0, 4}, {1, 4}, {2, 4}, {3, 4}};
    EXPECT_EQ(run.progress, progress);
    // rowsAlloc work rows of 2 x width bytes.
    EXPECT_EQ(std::count(run.allocationSizes.begin(), run.allocationSizes.end(), 2000u), 264);
    EXPECT_EQ(run.output.pixels, image.pixels);
    EXPECT_EQ(run.leaked, 0);
}

TEST(BandDriver, PreviewUsesTheUncappedBandHeight) {
    // g = 390 in a preview of 400 rows: 398 working rows, one band, no host call.
    TestImage image = MakeImage(400, 1000, 3, 12);
    RunSetup setup;
    // Halved to 4,000,000 by the driver. The 400 rows of the image lie just above the 390 + 2 + 6
    // = 398 working rows, so the count checked below comes from the band height and is not cut to
    // the image height.
    setup.bufferBudget = 8000000;
    setup.regionInMemory = true;
    const RunRecord run = RunEngine(true, image, setup);
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.requests.empty());
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(std::count(run.allocationSizes.begin(), run.allocationSizes.end(), 2000u), 398);
}

// Sweeps the band height from the smallest that works to one more than the 31 - 1 rows of the
// area, for both implementations. The band count falls from 30 at g = 2 to 10 at g = 4, 2 at g =
// 30 and 1 at g = 31.
TEST(BandDriver, ProgressCountsTheBandsOfEveryLayout) {
    std::mt19937 random(5);
    const TestImage image = MakeRandomImage(random, 30, 7, 2);
    const int32_t heights[] = {2, 3, 4, 7, 29, 30, 31};
    for (const EngineUnderTest& engine : engines) {
        for (int32_t g : heights) {
            RunSetup setup;
            setup.bufferBudget = BudgetForBandHeight(g, 7, 2, setup.radius);
            const RunRecord run = RunEngine(engine.fast, image, setup);
            ASSERT_EQ(run.result, 0) << engine.name << " g " << g;
            // Confirms that the budget really yields the wanted height once the driver has halved
            // it; otherwise the counts below would be tested against the wrong layout.
            ASSERT_EQ(PlanBands(30, 7, 2, setup.radius, setup.bufferBudget / 2, false).bandHeight,
                      g);
            const int32_t count = (30 + g - 2) / (g - 1);
            // Has to be an ASSERT, because the loop below indexes the progress list up to count.
            ASSERT_EQ(run.progress.size(), static_cast<size_t>(count)) << engine.name << " g " << g;
            for (int32_t j = 0; j < count; ++j) {
                EXPECT_EQ(run.progress[j], std::make_pair(j, count)) << engine.name << " g " << g;
                EXPECT_EQ(run.requests[j].destTop, j * (g - 1)) << engine.name << " g " << g;
            }
            // The first and last rows of the area take their neighbours' values; with g = 2 the
            // second row belongs to the second band as well, which rewrites it.
            if (g > 2) {
                EXPECT_TRUE(std::equal(run.output.Row(0), run.output.Row(1), run.output.Row(1)))
                    << engine.name << " g " << g;
            }
            // When (height - 1) is a multiple of g - 1 the last band has the last row as its only
            // output row, and the row above it keeps the previous band's result.
            if (29 % (g - 1) != 0) {
                EXPECT_TRUE(std::equal(run.output.Row(29), run.output.Row(30), run.output.Row(28)))
                    << engine.name << " g " << g;
            }
        }
    }
}

// With a single band the overlap is cut off at both ends of the area, so the source and
// destination ranges are the same 20 rows, shifted by filterTop = 7.
TEST(BandDriver, AreaWithinOneBandIsReadWhole) {
    const TestImage image = MakeImage(20, 5, 1, 3);
    RunSetup setup;
    setup.filterTop = 7;
    const RunRecord run = RunEngine(true, image, setup);
    ASSERT_EQ(run.requests.size(), 1u);
    EXPECT_EQ(run.requests[0].sourceTop, 7);
    EXPECT_EQ(run.requests[0].sourceBottom, 27);
    EXPECT_EQ(run.requests[0].destTop, 7);
    EXPECT_EQ(run.requests[0].destBottom, 27);
}

// Bands advance by 29 rows here, so the count is (30 + 30 - 2) / 29 = 2. The second band writes
// row 29 alone and reads it with the 3 overlap rows above, from 26; below there is nothing left to
// read.
TEST(BandDriver, AreaOfExactlyOneBandHeightTakesASecondBandForItsLastRow) {
    const TestImage image = MakeImage(30, 7, 2, 9);
    RunSetup setup;
    setup.bufferBudget = BudgetForBandHeight(30, 7, 2, setup.radius);
    const RunRecord run = RunEngine(true, image, setup);
    ASSERT_EQ(run.requests.size(), 2u);
    EXPECT_EQ(run.requests[1].destTop, 29);
    EXPECT_EQ(run.requests[1].destBottom, 30);
    EXPECT_EQ(run.requests[1].sourceTop, 26);
    EXPECT_EQ(run.requests[1].sourceBottom, 30);
}

// For radius 0.1 the first d of 1 is already below the smallest allowed value of 25, so no pass
// runs and pixels survive the scaling by 32 and back. What remains is the copying of outer rows.
TEST(BandDriver, TinyRadiusLeavesTheAreaExceptItsFirstAndLastRows) {
    std::mt19937 random(8);
    const TestImage image = MakeRandomImage(random, 17, 6, 3);
    for (const EngineUnderTest& engine : engines) {
        RunSetup setup;
        setup.radius = 0.1f;
        setup.bufferBudget = BudgetForBandHeight(4, 6, 3, 0.1f);
        const RunRecord run = RunEngine(engine.fast, image, setup);
        ASSERT_EQ(run.result, 0);
        // More than three bands are needed to show that inner band borders leave no trace: there
        // the copied rows lie in the overlap, which is read but not written.
        EXPECT_GT(run.requests.size(), 3u);
        TestImage expected = image;
        // Row 0 takes the values of row 1, and row 16 those of row 15.
        std::copy(image.Row(1), image.Row(2), expected.Row(0));
        std::copy(image.Row(15), image.Row(16), expected.Row(16));
        EXPECT_EQ(run.output.pixels, expected.pixels) << engine.name;
    }
}

// A band height of 6 is below the host cap of 256, so both runs are cut into the same bands. Any
// difference would then come from the way rows are delivered. Mode 2 brings the edge marking into
// the comparison too.
TEST(BandDriver, PreviewAndHostRunAgreeWhenTheirBandsAgree) {
    std::mt19937 random(9);
    const TestImage image = MakeRandomImage(random, 25, 11, 3);
    RunSetup setup;
    setup.mode = 2;
    setup.bufferBudget = BudgetForBandHeight(6, 11, 3, setup.radius);
    const RunRecord host = RunEngine(true, image, setup);
    setup.regionInMemory = true;
    const RunRecord preview = RunEngine(true, image, setup);
    ASSERT_EQ(host.result, 0);
    ASSERT_EQ(preview.result, 0);
    EXPECT_EQ(preview.output.pixels, host.output.pixels);
}

// With 20 rows and g = 6 there are 4 bands, starting at rows 0, 5, 10 and 15. The second request
// fails, so only band 0 has been smoothed, written and reported, and the host's code comes back
// unchanged.
TEST(BandDriver, HostErrorIsPassedBackAndEarlierBandsKeepTheirResults) {
    std::mt19937 random(10);
    const TestImage image = MakeRandomImage(random, 20, 9, 2);
    for (const EngineUnderTest& engine : engines) {
        RunSetup setup;
        setup.bufferBudget = BudgetForBandHeight(6, 9, 2, setup.radius);
        const RunRecord full = RunEngine(engine.fast, image, setup);
        setup.failAtRequest = 2;
        setup.failCode = -1234;
        // The last argument is the byte the output is filled with beforehand, which makes rows
        // that were never written recognisable.
        const RunRecord failed = RunEngine(engine.fast, image, setup, 0xA5);
        EXPECT_EQ(failed.result, -1234) << engine.name;
        EXPECT_EQ(failed.leaked, 0) << engine.name;
        EXPECT_EQ(failed.requests.size(), 2u) << engine.name;
        const std::vector<std::pair<int32_t, int32_t>> progress = {{0, 4}};
        EXPECT_EQ(failed.progress, progress) << engine.name;
        // Band 0 wrote rows 0 to 5; row 5 would have been rewritten by band 1.
        const std::vector<uint8_t> untouched(18, 0xA5);
        for (int32_t y = 0; y < 20; ++y) {
            const uint8_t* expected = y < 5 ? full.output.Row(y) : untouched.data();
            // Row 5 is the exception: band 0 wrote it, so it must no longer match the fill bytes,
            // but its final values would have come from band 1. Rows 0 to 4 must equal the full
            // run, and rows from 6 on must still hold the fill.
            EXPECT_EQ(std::equal(failed.output.Row(y), failed.output.Row(y + 1), expected), y != 5)
                << engine.name << " row " << y;
        }
    }
}

// Counts the allocations of a successful run, then refuses each of them in turn. Whichever one
// fails, everything acquired before it must be released again.
TEST(BandDriver, EveryRefusedAllocationGivesMinus108AndLeaksNothing) {
    std::mt19937 random(12);
    const TestImage image = MakeRandomImage(random, 12, 9, 3);
    for (const EngineUnderTest& engine : engines) {
        for (bool regionInMemory : {false, true}) {
            RunSetup setup;
            setup.regionInMemory = regionInMemory;
            setup.bufferBudget = BudgetForBandHeight(4, 9, 3, setup.radius);
            const RunRecord full = RunEngine(engine.fast, image, setup);
            ASSERT_EQ(full.result, 0);
            // Lists, work rows, activity rows, table and input rows, each list with its rows.
            const int32_t rowsAlloc = 4 + 2 + 6;
            // That is 1 + 3 * 13 + 1 = 41: the pointer lists, three row sets of one list and 12
            // rows each, and the table.
            EXPECT_EQ(full.allocations, 1 + 3 * (1 + rowsAlloc) + 1) << engine.name;
            for (int64_t failAt = 1; failAt <= full.allocations; ++failAt) {
                setup.failAllocation = failAt;
                const RunRecord failed = RunEngine(engine.fast, image, setup);
                EXPECT_EQ(failed.result, -108) << engine.name << " allocation " << failAt;
                EXPECT_EQ(failed.leaked, 0) << engine.name << " allocation " << failAt;
                // Working storage is acquired before the first band, so a refusal must show up
                // before the host is asked for anything and before a pixel is written.
                EXPECT_TRUE(failed.requests.empty()) << engine.name << " allocation " << failAt;
                EXPECT_EQ(failed.output.pixels, std::vector<uint8_t>(image.pixels.size(), 0xA5))
                    << engine.name << " allocation " << failAt;
            }
        }
    }
}

TEST(BandDriver, BandHeightBelowTwoFailsBeforeAnyWorkingStorage) {
    // The budget term per row for width 10 and 1 plane is 60 bytes.
    struct HeightCase {
        int32_t g;
        bool regionInMemory;
    };
    // Covers 1, zero and a negative height, each with and without the region in memory, since both
    // kinds of run share the check.
    const HeightCase cases[] = {{1, false}, {0, false}, {-5, false},
                                {1, true},  {0, true},  {-5, true}};
    const TestImage image = MakeImage(8, 10, 1, 50);
    for (const EngineUnderTest& engine : engines) {
        for (const HeightCase& c : cases) {
            RunSetup setup;
            setup.regionInMemory = c.regionInMemory;
            setup.bufferBudget = BudgetForBandHeight(c.g, 10, 1, setup.radius);
            // Makes sure that the budget produces exactly this height, so that the -108 below
            // comes from the height check and not from some other failure.
            ASSERT_EQ(PlanBands(8, 10, 1, setup.radius, setup.bufferBudget / 2, c.regionInMemory)
                          .bandHeight,
                      c.g);
            const RunRecord run = RunEngine(engine.fast, image, setup);
            EXPECT_EQ(run.result, -108) << engine.name << " g " << c.g;
            EXPECT_EQ(run.allocations, 1) << engine.name << " g " << c.g << ": the lists only";
            EXPECT_EQ(run.leaked, 0) << engine.name;
            EXPECT_TRUE(run.requests.empty()) << engine.name;
        }
    }
}

// Zero rows, zero columns and both at once. The driver must return before it allocates even the
// pointer lists, hence the count of 0 where a height that is too small still shows 1.
TEST(BandDriver, EmptyAreaSucceedsWithoutTouchingAnything) {
    const int32_t shapes[][2] = {{0, 5}, {5, 0}, {0, 0}};
    for (const EngineUnderTest& engine : engines) {
        for (const auto& shape : shapes) {
            for (bool regionInMemory : {false, true}) {
                const TestImage image = MakeImage(shape[0], shape[1], 3, 1);
                RunSetup setup;
                setup.regionInMemory = regionInMemory;
                const RunRecord run = RunEngine(engine.fast, image, setup);
                EXPECT_EQ(run.result, 0) << engine.name;
                EXPECT_TRUE(run.requests.empty()) << engine.name;
                EXPECT_TRUE(run.progress.empty()) << engine.name;
                EXPECT_EQ(run.allocations, 0) << engine.name;
                EXPECT_EQ(run.busyBlinks, 0) << engine.name;
            }
        }
    }
}

// A single row has no inner neighbour, so the pass schedule returns at once and the values only go
// through the scaling and back. The host is still asked for the row, once, at filterTop.
TEST(BandDriver, OneRowAreaComesBackUnchanged) {
    std::mt19937 random(13);
    const TestImage image = MakeRandomImage(random, 1, 12, 3);
    for (const EngineUnderTest& engine : engines) {
        RunSetup setup;
        setup.filterTop = 3;
        const RunRecord run = RunEngine(engine.fast, image, setup);
        ASSERT_EQ(run.result, 0);
        ASSERT_EQ(run.requests.size(), 1u);
        EXPECT_EQ(run.requests[0].sourceTop, 3);
        EXPECT_EQ(run.requests[0].sourceBottom, 4);
        EXPECT_EQ(run.output.pixels, image.pixels) << engine.name;
    }
}

// With one column there is no interior pixel to visit and no border column to copy, so the sweeps
// change nothing. Only the copies of the outer rows show: row 0 becomes row 1, and row 8 becomes
// row 7.
TEST(BandDriver, OneColumnAreaOnlyTakesItsOuterRowsFromTheirNeighbours) {
    std::mt19937 random(14);
    const TestImage image = MakeRandomImage(random, 9, 1, 2);
    for (const EngineUnderTest& engine : engines) {
        const RunRecord run = RunEngine(engine.fast, image, RunSetup{});
        ASSERT_EQ(run.result, 0);
        TestImage expected = image;
        std::copy(image.Row(1), image.Row(2), expected.Row(0));
        std::copy(image.Row(7), image.Row(8), expected.Row(8));
        EXPECT_EQ(run.output.pixels, expected.pixels) << engine.name;
    }
}

// Equal neighbours differ by 0, which never exceeds the limit, so nothing is marked and mode 1
// leaves only zeros. With g = 3 the 9 rows take 5 bands, and five planes check that the clearing
// covers the full width times planes.
TEST(BandDriver, EdgeOnlyTurnsAFlatAreaBlackInEveryPlane) {
    const TestImage image = MakeImage(9, 8, 5, 140);
    for (const EngineUnderTest& engine : engines) {
        RunSetup setup;
        setup.mode = 1;
        setup.bufferBudget = BudgetForBandHeight(3, 8, 5, setup.radius);
        const RunRecord run = RunEngine(engine.fast, image, setup);
        ASSERT_EQ(run.result, 0);
        EXPECT_EQ(run.output.pixels, std::vector<uint8_t>(image.pixels.size(), 0)) << engine.name;
    }
}

// 5 bands of 4 planes: 20 looks at the clock, which advances by the step at every reading. A look
// that finds the clock past the next blink reads it again, blinks and sets the next blink 10
// ticks on. With a step of 1 an interval of 9 would blink at 13 and one of 11 at 15.
struct PacingCase {
    int32_t tickStep;
    // The readings at which the line is toggled, that is the second reading of a look and not the
    // one that was compared.
    std::vector<int32_t> blinkTicks;
};

TEST(BandDriver, PreviewBlinksTheBusyLineAtMostEveryTenTicks) {
    // Step 3 in numbers: the first look reads 3, which is past 0, so the clock is read again at 6
    // and the next blink is due after 16. Looks at 9, 12 and 15 pass quietly, the one at 18 blinks
    // at 21, and so on every 15 ticks.
    const PacingCase cases[] = {
        {1, {2, 14}},
        {3, {6, 21, 36, 51, 66}},
        {5, {10, 30, 50, 70, 90, 110, 130}},
    };
    std::mt19937 random(15);
    const TestImage image = MakeRandomImage(random, 14, 6, 4);
    for (const EngineUnderTest& engine : engines) {
        for (const PacingCase& c : cases) {
            RunSetup setup;
            setup.regionInMemory = true;
            setup.tickStep = c.tickStep;
            setup.bufferBudget = BudgetForBandHeight(4, 6, 4, setup.radius);
            const RunRecord run = RunEngine(engine.fast, image, setup);
            ASSERT_EQ(run.result, 0);
            EXPECT_TRUE(run.requests.empty());
            EXPECT_TRUE(run.progress.empty());
            EXPECT_EQ(run.blinkTicks, c.blinkTicks) << engine.name << " step " << c.tickStep;
            EXPECT_EQ(run.busyBlinks, static_cast<int32_t>(c.blinkTicks.size())) << engine.name;
        }

        RunSetup setup;
        setup.regionInMemory = true;
        setup.bufferBudget = BudgetForBandHeight(4, 6, 4, setup.radius);
        // A clock that stands still at 0 is never past the first due tick, which is also 0, so
        // there is no blink at all.
        setup.tickStep = 0;
        EXPECT_EQ(RunEngine(engine.fast, image, setup).busyBlinks, 0) << engine.name;
        setup.tickStep = 3;
        // Without a busy line the clock is still consulted, but the missing callback must be
        // skipped and the run must succeed.
        setup.withBusyLine = false;
        EXPECT_EQ(RunEngine(engine.fast, image, setup).result, 0) << engine.name;
    }
}

// A work value in 1/32 grey levels and the byte it must turn into.
struct PixelCase {
    int32_t work;
    uint8_t pixel;
};

// The cases sit on both sides of the rounding steps: 15 stays 0 and 16 becomes 1, 47 stays 1 and
// 48 becomes 2. At the top, 8175 is the last value that rounds to 255 by itself, and 8176 would
// give 256 without the clamp. The outermost cases, -8191 and 8191, are the kernel's own limits.
TEST(WorkToPixel, RoundsAndClamps) {
    const PixelCase cases[] = {{-8191, 0},  {-17, 0},    {-16, 0},   {15, 0},
                               {16, 1},     {47, 1},     {48, 2},    {3200, 100},
                               {8175, 255}, {8176, 255}, {8191, 255}};
    for (const PixelCase& c : cases) {
        EXPECT_EQ(WorkToPixel(c.work), c.pixel) << c.work;
    }
}

} // namespace
