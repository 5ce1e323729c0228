// Text from files as the host prints it: what could drive a terminal or split a line is escaped,
// everything else passes as it is.
#include <gtest/gtest.h>

#include <string>

#include "host/core/PrintableText.h"

namespace veltane::host {
namespace {

// The text is a std::string, not a char pointer, so that a case can hold a NUL in the middle.
struct PrintableCase {
    const char* what;
    std::string text;
    std::string shown;
};

TEST(PrintableText, EscapesWhatCouldDriveATerminalAndPassesTheRest) {
    const PrintableCase cases[] = {
        {"plain ASCII", "Veldran Smooth...", "Veldran Smooth..."},
        {"empty", "", ""},
        {"title and clear sequences", "\x1B]0;PWN\x07\x1B[2J", "\\x1B]0;PWN\\x07\\x1B[2J"},
        {"line breaks and tabs", "a\nb\rc\td", "a\\nb\\rc\\td"},
        {"a NUL inside", std::string("a\0b", 3), "a\\x00b"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"a backslash, so that escapes stay unambiguous", "a\\x1B", "a\\\\x1B"},
        {"C1 control CSI as UTF-8",
         "a\xC2\x9B"
         "2J",
         "a\\u009B2J"},
        {"C1 next-line", "a\xC2\x85z", "a\\u0085z"},
        {"a lone C1 byte, not UTF-8",
         "a\x9B"
         "2J",
         "a\\x9B2J"},
        {"letters beyond ASCII", "Gl\xC3\xA4tten \xE2\x80\x94 \xF0\x9F\x98\x80",
         "Gl\xC3\xA4tten \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"no-break space stays", "a\xC2\xA0z", "a\xC2\xA0z"},
        {"right-to-left override", "abc\xE2\x80\xAEgpj.exe", "abc\\u202Egpj.exe"},
        {"first strong isolate", "a\xE2\x81\xA8z", "a\\u2068z"},
        {"line separator", "a\xE2\x80\xA8z", "a\\u2028z"},
        {"truncated sequence at the end", "ab\xE2\x80", "ab\\xE2\\x80"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three-byte NUL", "\xE0\x80\x80", "\\xE0\\x80\\x80"},
        {"surrogate half", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a stray continuation byte", "a\x80z", "a\\x80z"},
        {"Latin-1 text, not UTF-8", "caf\xE9", "caf\\xE9"},
    };
    for (const PrintableCase& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.what;
    }
}

TEST(PrintableText, NoByteBelowSpaceOrInTheC1RangeSurvivesAnyByte) {
    // Every first byte meets 52 second bytes, among them lead bytes whose sequence the following
    // C2 breaks off.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; second += 5) {
            // The last two bytes always form a valid C1 character, U+0080 to U+009F. As 5 and 32
            // share no factor, the steps of second reach all 32 of them.
            const std::string text{char(first), char(second), '\xC2', char(0x80 + second % 32)};
            const std::string shown = PrintableText(text);
            for (size_t i = 0; i < shown.size(); ++i) {
                // Where char is signed, bytes from 0x80 up would be negative and count as below
                // 0x20.
                const auto byte = uint8_t(shown[i]);
                ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << first << " " << second;
                if (byte == 0xC2 && i + 1 < shown.size()) {
                    const auto next = uint8_t(shown[i + 1]);
                    // C2 followed by 80 to 9F is a C1 control in UTF-8. C2 A0, the no-break space,
                    // is allowed through.
                    ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << first << " " << second;
                }
            }
        }
    }
}

} // namespace
} // namespace veltane::host
