#include "host/program/SliderValues.h"

#include <charconv>
#include <cstddef>

namespace {

constexpr int smallestPosition = 1;
constexpr int largestPosition = 1000;
constexpr float positionStep = 0.1f;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int16_t> SliderPositionOfText(const std::string& text) {
    // The digits of the number without its point, and the power of ten that makes them tenths.
    std::string digits;
    long long scale = 1;
    size_t at = text.starts_with('+') ? 1 : 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        digits += text[at];
    }
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && IsDigit(text[at]); ++at) {
            digits += text[at];
            --scale;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && text[at] == '+') {
            ++at;
        }
        int exponent = 0;
        const char* const end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data() + at, end, exponent);
        if (error != std::errc() || stop != end) {
            return std::nullopt;
        }
        scale += exponent;
        at = text.size();
    }
    if (at != text.size() || digits.empty()) {
        return std::nullopt;
    }
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        return std::nullopt; // zero
    }
    digits.erase(0, first);
    // Fractions of a tenth must be zeros; they are dropped.
    while (scale < 0) {
        if (digits.back() != '0') {
            return std::nullopt;
        }
        digits.pop_back();
        ++scale;
    }
    // More than four digits of tenths are beyond the last position.
    if (static_cast<long long>(digits.size()) + scale > 4) {
        return std::nullopt;
    }
    digits.append(static_cast<size_t>(scale), '0');
    const int tenths = std::stoi(digits);
    if (tenths < smallestPosition || tenths > largestPosition) {
        return std::nullopt;
    }
    return static_cast<int16_t>(tenths);
}

double DialogValueOfPosition(int16_t position) {
    return static_cast<float>(position) * positionStep;
}
