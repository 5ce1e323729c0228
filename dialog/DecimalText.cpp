/*
 * Checks a text against the form of one decimal number by moving a single pointer forward over
 * blanks, sign, digits, fraction and exponent. Each step starts where the one before it stopped,
 * and the text passes only if the pointer ends on the terminating zero.
 */
#include "dialog/DecimalText.h"

namespace {

// The white space the C library skips before a number in the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

const char* SkipSign(const char* at) {
    return *at == '+' || *at == '-' ? at + 1 : at;
}

const char* SkipDigits(const char* at) {
    while (IsDigit(*at)) {
        ++at;
    }
    return at;
}

} // namespace

bool IsDecimalText(const char* text) {
    const char* at = text;
    while (IsBlank(*at)) {
        ++at;
    }
    at = SkipSign(at);
    const char* const integerEnd = SkipDigits(at);
    // "5." and ".5" each have a digit on one side of the point and pass; "." alone has none and
    // fails.
    bool anyDigit = integerEnd != at;
    at = integerEnd;
    if (*at == '.') {
        const char* const fractionEnd = SkipDigits(at + 1);
        anyDigit = anyDigit || fractionEnd != at + 1;
        at = fractionEnd;
    }
    if (!anyDigit) {
        return false;
    }
    if (*at == 'e' || *at == 'E') {
        const char* const exponentStart = SkipSign(at + 1);
        at = SkipDigits(exponentStart);
        if (at == exponentStart) {
            return false;
        }
    }
    return *at == '\0';
}
