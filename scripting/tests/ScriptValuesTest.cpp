/*
 * Checks the conversions between recorded script values and the filter's own parameters: a range
 * clamp on a double, and maps in both directions between four-character codes and the quality and
 * mode numbers. The tables drive parameterised suites in which a row gives a name, an input and
 * the expected result. Reading and writing are tested apart, each against literal values, so an
 * error made alike in both directions still shows. Input that matches no entry is expected to end
 * at the low or normal entry, never at an error.
 */
#include "scripting/ScriptValues.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "contract/HostDescriptors.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The name becomes the suffix of the test's name, so it has to be unique within the table and made
// of letters and digits.
struct RangeCase {
    const char* name;
    double recorded;
    float expected;
};

class RecordedRangeValue : public testing::TestWithParam<RangeCase> {};

TEST_P(RecordedRangeValue, IsClampedThenNarrowed) {
    // No row expects -1, so a conversion that returned true without writing its result would fail.
    float value = -1.0f;
    ASSERT_TRUE(ScriptedRangeValue(GetParam().recorded, &value));
    // Exact equality is meant: both sides are floats, so 3.3 has to arrive as precisely 3.3f.
    EXPECT_EQ(value, GetParam().expected);
}

// The rows sit on, just beside and far beyond the bounds 0.1 and 100. Negative zero counts as
// below the lowest and gives 0.1f. The double 1e300 does not fit a float, which is why clamping
// has to come before narrowing.
INSTANTIATE_TEST_SUITE_P(
    Clamps, RecordedRangeValue,
    testing::Values(RangeCase{"BelowTheLowest", 0.05, 0.1f}, RangeCase{"Lowest", 0.1, 0.1f},
                    RangeCase{"JustBelowTheLowest", 0.0999999, 0.1f},
                    RangeCase{"Highest", 100.0, 100.0f},
                    RangeCase{"JustAboveTheHighest", 100.0000001, 100.0f},
                    RangeCase{"AboveTheHighest", 250.0, 100.0f}, RangeCase{"Negative", -3.0, 0.1f},
                    RangeCase{"NegativeZero", -0.0, 0.1f}, RangeCase{"Within", 3.3, 3.3f},
                    RangeCase{"Whole", 25.0, 25.0f},
                    // Out of range all the way: infinities and extremes land on the clamps.
                    RangeCase{"Infinite", infinity, 100.0f},
                    RangeCase{"MinusInfinite", -infinity, 0.1f}, RangeCase{"Huge", 1e300, 100.0f},
                    RangeCase{"SmallestSubnormal", 4.9e-324, 0.1f}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// NaN compares false with both bounds, so plain comparisons would let it through; it has to be
// refused with false instead. The parameterised suite is registered with the Clamps prefix, so
// this plain test can share its name.
TEST(RecordedRangeValue, NotANumberCarriesNoValue) {
    const double nans[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN()};
    for (const double recorded : nans) {
        // 7 lies inside the range and is neither bound, so a clamped result written by mistake
        // would be noticed.
        float value = 7.0f;
        EXPECT_FALSE(ScriptedRangeValue(recorded, &value));
        EXPECT_EQ(value, 7.0f) << "left untouched";
    }
}

// Shared by the quality and mode reading suites: the code goes in, the value comes out.
struct EnumCase {
    const char* name;
    uint32_t code;
    int16_t value;
};

class QualityCode : public testing::TestWithParam<EnumCase> {};

TEST_P(QualityCode, MapsToSweepBudget) {
    EXPECT_EQ(QualityFromCode(GetParam().code), GetParam().value);
}

// The last three rows fall back to 5: an unlisted code, a code of the mode family, and a known
// code in lower case. The whole code has to match, letter case included.
INSTANTIATE_TEST_SUITE_P(Codes, QualityCode,
                         testing::Values(EnumCase{"Low", FourCharCode("VQLw"), 5},
                                         EnumCase{"Medium", FourCharCode("VQMd"), 15},
                                         EnumCase{"High", FourCharCode("VQHg"), 40},
                                         EnumCase{"UnknownIsLow", FourCharCode("VQXx"), 5},
                                         EnumCase{"ModeCodeIsLow", FourCharCode("VMEg"), 5},
                                         EnumCase{"OtherCaseIsLow", FourCharCode("vqmd"), 5}),
                         [](const testing::TestParamInfo<EnumCase>& info) {
                             return std::string(info.param.name);
                         });

class ModeCode : public testing::TestWithParam<EnumCase> {};

TEST_P(ModeCode, MapsToEdgeMode) {
    EXPECT_EQ(ModeFromCode(GetParam().code), GetParam().value);
}

// The prefix Codes can be used again because the suite name differs. VQHg gives 0 here, though the
// quality map turns it into 40.
INSTANTIATE_TEST_SUITE_P(Codes, ModeCode,
                         testing::Values(EnumCase{"Normal", FourCharCode("VMNr"), 0},
                                         EnumCase{"EdgeOnly", FourCharCode("VMEg"), 1},
                                         EnumCase{"OverlayEdge", FourCharCode("VMOv"), 2},
                                         EnumCase{"UnknownIsNormal", FourCharCode("VMXx"), 0},
                                         EnumCase{"QualityCodeIsNormal", FourCharCode("VQHg"), 0},
                                         EnumCase{"OtherCaseIsNormal", FourCharCode("vmov"), 0}),
                         [](const testing::TestParamInfo<EnumCase>& info) {
                             return std::string(info.param.name);
                         });

// Zero is not the code of any listed entry, so it takes the same fallback as an unknown code.
TEST(EnumCodes, ZeroCodeFallsBackToLowAndNormal) {
    EXPECT_EQ(QualityFromCode(0), 5);
    EXPECT_EQ(ModeFromCode(0), 0);
}

// The opposite direction to EnumCase: the value goes in, the code comes out.
struct WrittenCase {
    const char* name;
    int16_t value;
    uint32_t code;
};

class QualityWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(QualityWritten, AsCode) {
    EXPECT_EQ(CodeFromQuality(GetParam().value), GetParam().code);
}

// Values are matched exactly, not by range or magnitude: 7, between 5 and 15, is written as VQLw,
// and -15 is not taken for 15.
INSTANTIATE_TEST_SUITE_P(Values, QualityWritten,
                         testing::Values(WrittenCase{"Low", 5, FourCharCode("VQLw")},
                                         WrittenCase{"Medium", 15, FourCharCode("VQMd")},
                                         WrittenCase{"High", 40, FourCharCode("VQHg")},
                                         WrittenCase{"BetweenIsLow", 7, FourCharCode("VQLw")},
                                         WrittenCase{"ZeroIsLow", 0, FourCharCode("VQLw")},
                                         WrittenCase{"NegativeIsLow", -15, FourCharCode("VQLw")},
                                         WrittenCase{"OneIsLow", 1, FourCharCode("VQLw")}),
                         [](const testing::TestParamInfo<WrittenCase>& info) {
                             return std::string(info.param.name);
                         });

class ModeWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(ModeWritten, AsCode) {
    EXPECT_EQ(CodeFromMode(GetParam().value), GetParam().code);
}

// Values other than 1 and 2 in these rows are written as VMNr, including 15, which means something
// only as a quality.
INSTANTIATE_TEST_SUITE_P(
    Values, ModeWritten,
    testing::Values(WrittenCase{"Normal", 0, FourCharCode("VMNr")},
                    WrittenCase{"EdgeOnly", 1, FourCharCode("VMEg")},
                    WrittenCase{"OverlayEdge", 2, FourCharCode("VMOv")},
                    WrittenCase{"UnknownIsNormal", 5, FourCharCode("VMNr")},
                    WrittenCase{"NegativeIsNormal", -1, FourCharCode("VMNr")},
                    WrittenCase{"QualityValueIsNormal", 15, FourCharCode("VMNr")}),
    [](const testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.name); });

// R, d, s and the space are 0x52, 0x64, 0x73 and 0x20; the trailing space is a full fourth
// character.
TEST(FourCharCodes, FirstCharacterInTheMostSignificantByte) {
    EXPECT_EQ(FourCharCode("Rds "), 0x52647320u);
}

} // namespace
