// Which typed texts are numbers of the fields' form: the C library reads more than that.
#include <gtest/gtest.h>

#include "dialog/DecimalText.h"

namespace {

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct TextCase {
    const char* name;
    const char* text;
    bool isNumber;
};

class DecimalText : public testing::TestWithParam<TextCase> {};

// Judges the form alone, not the value: "1e400" passes although it is too large for a double.
TEST_P(DecimalText, AcceptsOnlySignDigitsPointFractionAndExponent) {
    EXPECT_EQ(IsDecimalText(GetParam().text), GetParam().isNumber) << '"' << GetParam().text << '"';
}

// Blanks may lead but not trail: " \t5" passes, "4 " does not. The mantissa needs a digit on at
// least one side of the point, so "5." and ".5" pass and "." fails; an exponent needs digits of
// its own, so "1e" fails. The C library's strtod would read "0x10", "inf" and "nan(1)" as numbers,
// and would take 2 from "2.000zz" and ignore the rest; here all of these are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalText,
    testing::Values(TextCase{"Digits", "25", true}, TextCase{"Fraction", "2.35", true},
                    TextCase{"TrailingPoint", "5.", true}, TextCase{"LeadingPoint", ".5", true},
                    TextCase{"PlusSign", "+5", true}, TextCase{"MinusSign", "-3", true},
                    TextCase{"Exponent", "1e1", true}, TextCase{"SignedExponent", "2.5E-1", true},
                    TextCase{"HugeExponent", "1e400", true},
                    TextCase{"LeadingBlanks", " \t5", true}, TextCase{"Empty", "", false},
                    TextCase{"BlanksOnly", "   ", false}, TextCase{"SignOnly", "-", false},
                    TextCase{"PointOnly", ".", false}, TextCase{"SignAndPoint", "+.", false},
                    TextCase{"ExponentWithoutDigits", "1e", false},
                    TextCase{"ExponentSignWithoutDigits", "1e+", false},
                    TextCase{"ExponentWithoutMantissa", "e5", false},
                    TextCase{"TrailingBlank", "4 ", false}, TextCase{"Comma", "4,5", false},
                    TextCase{"TwoSigns", "--5", false}, TextCase{"SignAfterBlank", "- 5", false},
                    TextCase{"TwoPoints", "1.2.3", false}, TextCase{"Letters", "abc", false},
                    TextCase{"Hexadecimal", "0x10", false},
                    TextCase{"HexadecimalUpperCase", "0X1A", false},
                    TextCase{"HexadecimalFloat", "0x1p3", false}, TextCase{"Inf", "inf", false},
                    TextCase{"Infinity", "Infinity", false}, TextCase{"NegativeInf", "-INF", false},
                    TextCase{"NaN", "nan", false}, TextCase{"NaNWithPayload", "nan(1)", false},
                    TextCase{"LettersAfterDigits", "2.000zz", false}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

} // namespace
