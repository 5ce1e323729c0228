// --radius and --threshold in whole tenths go over as the dialog stores its slider positions,
// checked against the dialog's own conversion; other values go over as typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/program/CommandLine.h"
#include "host/program/SliderValues.h"
#include "ui/PositionValues.h"

namespace {

// Typed values are tied to the dialog's slider, where position n stands for n tenths, from 1 for
// 0.1 to 1000 for 100. Text goes through SliderPositionOfText and ParseParameterValue, and the
// results are compared with ValueOfPosition or with plain parsing. Printed builds such text from
// two integers, so its format must take exactly two; 32 characters hold the longest one used here,
// and snprintf would cut a longer one.
std::string Printed(const char* format, int first, int second) {
    char text[32] = {};
    std::snprintf(text, sizeof text, format, first, second);
    return text;
}

TEST(SliderValues, EveryPositionTypedInTenthsFiltersAsTheDialogStoresIt) {
    int differFromTheNearest = 0;
    for (int16_t position = 1; position <= 1000; ++position) {
        const double stored = ValueOfPosition(position);
        const int whole = position / 10;
        const int tenth = position % 10;
        // Position 506 is typed as "50.6", "50.600" and "506e-1". All three must give the very
        // same stored value, compared without a tolerance.
        for (const std::string& text :
             {Printed("%d.%d", whole, tenth), Printed("%d.%d00", whole, tenth),
              Printed("%d%de-1", whole, tenth)}) {
            ASSERT_EQ(SliderPositionOfText(text), position) << text;
            ASSERT_EQ(ParseParameterValue("--radius", text), stored) << text;
            ASSERT_EQ(ParseParameterValue("--threshold", text), stored) << text;
        }
        // Adds one when the stored value is not the float nearest to the typed decimal. If that
        // never happened, the checks above could not tell the slider's conversion from ordinary
        // parsing.
        differFromTheNearest +=
            stored != static_cast<float>(std::stod(Printed("%d.%d", whole, tenth)));
    }
    EXPECT_GT(differFromTheNearest, 0) << "a control: some positions are not the nearest value";
}

struct TextCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;
    // Empty when the text is not a whole number of tenths from 0.1 to 100.
    std::optional<int16_t> position;
};

class SliderPositionOfTexts : public testing::TestWithParam<TextCase> {};

TEST_P(SliderPositionOfTexts, ReadsWholeTenthsExactly) {
    EXPECT_EQ(SliderPositionOfText(GetParam().text), GetParam().position) << GetParam().text;
}

// "0.0506E+3" is 50.6 and so position 506. "50.6000000000000001" is refused although it reads as
// the same double as 50.6, so the decision has to be made on the digits, not on the parsed number.
INSTANTIATE_TEST_SUITE_P(
    Texts, SliderPositionOfTexts,
    testing::Values(
        TextCase{"OneDecimal", "50.6", 506}, TextCase{"TrailingZeros", "50.600", 506},
        TextCase{"Exponent", "5.06e1", 506}, TextCase{"NegativeExponent", "506e-1", 506},
        TextCase{"PlusExponent", "0.0506E+3", 506}, TextCase{"Whole", "3", 30},
        TextCase{"LeadingZeros", "003.0", 30}, TextCase{"Smallest", "0.1", 1},
        TextCase{"Largest", "100", 1000}, TextCase{"LargestInTenths", "1000e-1", 1000},
        TextCase{"Hundredths", "50.65", std::nullopt},
        TextCase{"FarDigit", "50.6000000000000001", std::nullopt},
        TextCase{"BelowTheFirst", "0.05", std::nullopt}, TextCase{"Zero", "0.0", std::nullopt},
        TextCase{"BeyondTheLast", "100.1", std::nullopt},
        TextCase{"FarBeyondTheLast", "1e9", std::nullopt},
        TextCase{"SmallExponent", "1e-5", std::nullopt},
        TextCase{"ExponentTooLarge", "1e99999999999", std::nullopt},
        TextCase{"NoDigits", ".", std::nullopt}, TextCase{"Negative", "-5", std::nullopt}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// 0.15 lies between positions 1 and 2, so it must arrive as std::stod reads it and not be moved to
// a neighbouring position.
TEST(SliderValues, ValuesBetweenTenthsGoOverAsTyped) {
    for (const char* text : {"50.65", "0.15", "2.35", "99.99", "50.6000000000000001"}) {
        EXPECT_EQ(ParseParameterValue("--radius", text), std::stod(text)) << text;
    }
}

} // namespace
