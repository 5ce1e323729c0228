#include "scripting/ScriptValues.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "contract/HostDescriptors.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct RangeCase {
    double recorded;
    float expected;
};

class RecordedRangeValue : public testing::TestWithParam<RangeCase> {};

TEST_P(RecordedRangeValue, IsClampedThenNarrowed) {
    float value = -1.0f;
    ASSERT_TRUE(ScriptedRangeValue(GetParam().recorded, &value));
    EXPECT_EQ(value, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Clamps, RecordedRangeValue,
    testing::Values(RangeCase{0.05, 0.1f}, RangeCase{0.1, 0.1f}, RangeCase{0.0999999, 0.1f},
                    RangeCase{100.0, 100.0f}, RangeCase{100.0000001, 100.0f},
                    RangeCase{250.0, 100.0f}, RangeCase{-3.0, 0.1f}, RangeCase{-0.0, 0.1f},
                    RangeCase{3.3, 3.3f}, RangeCase{25.0, 25.0f},
                    // Out of range all the way: infinities and extremes land on the clamps.
                    RangeCase{infinity, 100.0f}, RangeCase{-infinity, 0.1f},
                    RangeCase{1e300, 100.0f}, RangeCase{4.9e-324, 0.1f}));

TEST(RecordedRangeValue, NotANumberCarriesNoValue) {
    const double nans[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN()};
    for (const double recorded : nans) {
        float value = 7.0f;
        EXPECT_FALSE(ScriptedRangeValue(recorded, &value));
        EXPECT_EQ(value, 7.0f) << "left untouched";
    }
}

struct EnumCase {
    uint32_t code;
    int16_t value;
};

class QualityCode : public testing::TestWithParam<EnumCase> {};

TEST_P(QualityCode, MapsToSweepBudget) {
    EXPECT_EQ(QualityFromCode(GetParam().code), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, QualityCode,
    testing::Values(EnumCase{FourCharCode("VQLw"), 5}, EnumCase{FourCharCode("VQMd"), 15},
                    EnumCase{FourCharCode("VQHg"), 40}, EnumCase{FourCharCode("VQXx"), 5},
                    EnumCase{FourCharCode("VMEg"), 5}, EnumCase{FourCharCode("vqmd"), 5}));

class ModeCode : public testing::TestWithParam<EnumCase> {};

TEST_P(ModeCode, MapsToEdgeMode) {
    EXPECT_EQ(ModeFromCode(GetParam().code), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ModeCode,
    testing::Values(EnumCase{FourCharCode("VMNr"), 0}, EnumCase{FourCharCode("VMEg"), 1},
                    EnumCase{FourCharCode("VMOv"), 2}, EnumCase{FourCharCode("VMXx"), 0},
                    EnumCase{FourCharCode("VQHg"), 0}, EnumCase{FourCharCode("vmov"), 0}));

TEST(EnumCodes, ZeroCodeFallsBackToLowAndNormal) {
    EXPECT_EQ(QualityFromCode(0), 5);
    EXPECT_EQ(ModeFromCode(0), 0);
}

struct WrittenCase {
    int16_t value;
    uint32_t code;
};

class QualityWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(QualityWritten, AsCode) {
    EXPECT_EQ(CodeFromQuality(GetParam().value), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Values, QualityWritten,
    testing::Values(WrittenCase{5, FourCharCode("VQLw")}, WrittenCase{15, FourCharCode("VQMd")},
                    WrittenCase{40, FourCharCode("VQHg")}, WrittenCase{7, FourCharCode("VQLw")},
                    WrittenCase{0, FourCharCode("VQLw")}, WrittenCase{-15, FourCharCode("VQLw")},
                    WrittenCase{1, FourCharCode("VQLw")}));

class ModeWritten : public testing::TestWithParam<WrittenCase> {};

TEST_P(ModeWritten, AsCode) {
    EXPECT_EQ(CodeFromMode(GetParam().value), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ModeWritten,
    testing::Values(WrittenCase{0, FourCharCode("VMNr")}, WrittenCase{1, FourCharCode("VMEg")},
                    WrittenCase{2, FourCharCode("VMOv")}, WrittenCase{5, FourCharCode("VMNr")},
                    WrittenCase{-1, FourCharCode("VMNr")}, WrittenCase{15, FourCharCode("VMNr")}));

TEST(FourCharCodes, FirstCharacterInTheMostSignificantByte) {
    EXPECT_EQ(FourCharCode("Rds "), 0x52647320u);
}

} // namespace
