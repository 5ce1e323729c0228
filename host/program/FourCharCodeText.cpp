/*
 * Turns 32-bit codes into four characters and back, the most significant byte being the first
 * character. Both directions accept the same printable range, so a code that becomes text returns
 * unchanged.
 */
#include "host/program/FourCharCodeText.h"

#include <cstdio>

namespace {

bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

std::optional<std::string> FourCharCodeToText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        // The shifts are 24, 16, 8 and 0, and the cast keeps the low byte: 0x52647320 >> 16 is
        // 0x5264, which leaves 0x64, 'd'.
        const unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (!IsPrintable(c)) {
            return std::nullopt;
        }
        text[i] = static_cast<char>(c);
    }
    return text;
}

std::optional<uint32_t> FourCharCodeFromText(std::string_view text) {
    if (text.size() != 4) {
        return std::nullopt;
    }
    uint32_t code = 0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (!IsPrintable(c)) {
            return std::nullopt;
        }
        code = (code << 8) | c;
    }
    return code;
}

std::string DescribeFourCharCode(uint32_t code) {
    if (const auto text = FourCharCodeToText(code)) {
        return "'" + *text + "'";
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(code));
    return buffer;
}
