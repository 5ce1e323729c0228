// The program's small reporting helpers: result words, the progress bar, the memory default.
#include <sstream>

#include <gtest/gtest.h>

#include "host/program/FourCharCodeText.h"
#include "host/program/MemoryLimit.h"
#include "host/program/ProgressBar.h"
#include "host/program/ResultNames.h"

namespace {

// The reporting helpers are called one by one on tables of inputs and expected texts or numbers,
// without running the host on an image. Here the words are searched for inside the description,
// which may therefore say more around them. The sign counts, since 1 and -1 have different texts,
// and -42 shows the plain "error" form.
TEST(KrfhostResultNames, CodesAreNamedWithTheNumber) {
    const std::pair<int16_t, const char*> cases[] = {
        {-108, "out of memory (-108)"},
        {-128, "cancelled by the user (-128)"},
        {-30100, "unrecognised selector (-30100)"},
        {-30900, "the host lacks a facility the module requires (-30900)"},
        {-50, "the host could not serve the module's request (-50)"},
        {-1701, "(-1701)"},
        {-1, "the parameter dialog could not be shown (-1)"},
        {1, "the preview could not be set up (1)"},
        {-42, "error (-42)"},
    };
    for (const auto& [code, words] : cases) {
        EXPECT_NE(DescribeResult(code).find(words), std::string::npos) << DescribeResult(code);
    }
}

// A report holds the zero-based index of the band just done and the number of bands, so {1, 4}
// means two of four, or 50%. Cells are rounded down: 25% of ten cells fills two. Indexes outside
// the range end at 0% or 100%, and a total of zero counts as finished.
TEST(KrfhostProgressBar, TheBarFillsWithTheBandsDone) {
    const std::pair<std::pair<int32_t, int32_t>, const char*> cases[] = {
        {{0, 4}, "\rsmoothing [##........]  25%"},
        {{1, 4}, "\rsmoothing [#####.....]  50%"},
        {{3, 4}, "\rsmoothing [##########] 100%"},
        {{0, 1}, "\rsmoothing [##########] 100%"},
        {{0, 3}, "\rsmoothing [###.......]  33%"},
        {{9, 4}, "\rsmoothing [##########] 100%"}, // past the end
        {{-5, 4}, "\rsmoothing [..........]   0%"},
        {{0, 0}, "\rsmoothing [##########] 100%"},
    };
    for (const auto& [report, line] : cases) {
        EXPECT_EQ(RenderProgress(report.first, report.second, 10), line)
            << report.first << "/" << report.second;
    }
}

TEST(KrfhostProgressBar, DrawsOnlyChangesAndEndsTheLine) {
    std::ostringstream out;
    {
        ProgressBar bar(out, 4);
        bar.Report(0, 200);
        bar.Report(1, 200); // still 1%: nothing new to draw
        bar.Report(199, 200);
    }
    // The reports come to 1/200, shown as 0%, then 2/200 or 1%, then 200/200. The closing newline
    // is there only after the bar has been destroyed, hence the inner block. A bar without a
    // report, as below, writes nothing at all.
    EXPECT_EQ(out.str(), "\rsmoothing [....]   0%\rsmoothing [....]   1%\rsmoothing [####] 100%\n");
    std::ostringstream silent;
    { ProgressBar unused(silent); }
    EXPECT_EQ(silent.str(), "");
}

// Each pair is physical memory, then address space. With 64 GiB and 1000 MiB, a quarter of the
// first is 16 GiB but half of the second is 500 MiB, and the smaller wins. For {2, 0} the quarter
// rounds down to 0, yet the limit must still be 1.
TEST(KrfhostMemoryLimit, AQuarterOfPhysicalMemoryWithinTheAddressSpaceAndAtMostOneGiB) {
    constexpr uint64_t mib = 1 << 20;
    const std::pair<std::pair<uint64_t, uint64_t>, int32_t> cases[] = {
        {{2048 * mib, 4096 * mib}, int32_t(512 * mib)},
        {{64 * 1024 * mib, 4096 * mib}, int32_t(1024 * mib)}, // capped
        {{64 * 1024 * mib, 1000 * mib}, int32_t(500 * mib)},  // address space left
        {{0, 0}, int32_t(256 * mib)},                         // nothing known
        {{1024 * mib, 0}, int32_t(256 * mib)},
        {{2, 0}, 1},
    };
    for (const auto& [machine, limit] : cases) {
        EXPECT_EQ(DefaultMemoryLimit(machine.first, machine.second), limit);
    }
    // The figure depends on the machine running the test, so only its sign can be checked.
    EXPECT_GT(MachineMemoryLimit(), 0);
}

// The first character sits in the highest byte, so 0x52 is the R. A text needs exactly four
// printable characters; a code with any other byte has no text and is described by eight
// hexadecimal digits.
TEST(KrfhostFourCharCodeText, PrintableCodesAndOthers) {
    EXPECT_EQ(FourCharCodeToText(0x52647320), "Rds ");
    EXPECT_EQ(FourCharCodeToText(0x52647300), std::nullopt);
    EXPECT_EQ(FourCharCodeFromText("Rds "), 0x52647320u);
    EXPECT_EQ(FourCharCodeFromText("Rds"), std::nullopt);
    EXPECT_EQ(FourCharCodeFromText("Rds\x7f"), std::nullopt);
    EXPECT_EQ(DescribeFourCharCode(0x52647320), "'Rds '");
    EXPECT_EQ(DescribeFourCharCode(0x00000001), "0x00000001");
}

} // namespace
