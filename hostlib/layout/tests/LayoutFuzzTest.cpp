// Thousands of mutated layouts through the whole chain (parser, arithmetic, template builder).
// Under the sanitizers of the native tree any read outside a buffer, overflow or leak fails the
// run; the checks below make sure the mutations reach both the accepting and refusing paths.
#include <gtest/gtest.h>

#include <random>

#include "hostlib/layout/DialogTemplate.h"
#include "hostlib/layout/tests/FakeMeasure.h"
#include "hostlib/layout/tests/TemplateReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace layout {
namespace {

std::vector<uint8_t> AsResource(const std::string& script) {
    std::vector<uint8_t> bytes = {0xFD, 0xFF};
    bytes.insert(bytes.end(), script.begin(), script.end());
    return bytes;
}

// One random edit: flip a byte, drop or repeat a span, insert a token-like fragment, or cut.
void Mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
    static const char* fragments[] = {
        "{",     "}",      ";",     ":", "\"",         "'",      "(",         ")",
        "*",     "+",      "-",     ",", "row",        "column", "offscreen", "static",
        "slot:", "width:", "99999", "0", "char_width", "max(",   "let x = "};
    const auto pick = [&](size_t bound) {
        return std::uniform_int_distribution<size_t>(0, bound)(random);
    };
    if (bytes.empty()) {
        bytes.push_back(uint8_t(pick(255)));
        return;
    }
    const size_t at = pick(bytes.size() - 1);
    switch (pick(4)) {
    case 0:
        bytes[at] = uint8_t(pick(255));
        break;
    case 1:
        bytes.erase(bytes.begin() + long(at),
                    bytes.begin() + long(std::min(bytes.size(), at + 1 + pick(16))));
        break;
    case 2: {
        const size_t end = std::min(bytes.size(), at + 1 + pick(32));
        const std::vector<uint8_t> span(bytes.begin() + long(at), bytes.begin() + long(end));
        bytes.insert(bytes.begin() + long(pick(bytes.size())), span.begin(), span.end());
        break;
    }
    case 3: {
        const std::string fragment = fragments[pick(std::size(fragments) - 1)];
        bytes.insert(bytes.begin() + long(at), fragment.begin(), fragment.end());
        break;
    }
    default:
        bytes.resize(at);
        break;
    }
}

TEST(LayoutFuzz, MutatedLayoutsNeverBreakTheChain) {
    std::mt19937 random(8);
    int accepted = 0;
    int refused = 0;
    for (const char* name : {"parameters", "about"}) {
        const std::vector<uint8_t> original = AsResource(testing::LayoutSource(name));
        ASSERT_GT(original.size(), 2u);
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bytes = original;
            const int edits = 1 + int(random() % 4);
            for (int edit = 0; edit < edits; ++edit) {
                Mutate(bytes, random);
            }
            // The exact size: a parser that reads past it trips the address sanitizer.
            std::vector<uint8_t> exact(bytes);
            exact.shrink_to_fit();
            LLVMFuzzerTestOneInput(exact.data(), exact.size());

            const auto layout = ParseLayoutResource(exact.data(), exact.size());
            const auto arrangement =
                layout ? ArrangeLayout(*layout, testing::FakeMeasure()) : std::nullopt;
            if (!arrangement) {
                ++refused;
                continue;
            }
            ++accepted;
            const auto built =
                BuildDialogTemplate(*arrangement, {u"MS Shell Dlg", 8, 6, 13}, {u"S", u"P"});
            const auto read = testing::ReadDialogTemplate(built.data(), built.size());
            ASSERT_TRUE(read);
            ASSERT_EQ(read->items.size(), arrangement->items.size() + 1);
        }
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 1000);
}

TEST(LayoutFuzz, EveryTruncationOfARealLayoutIsRefused) {
    for (const char* name : {"parameters", "about"}) {
        const std::vector<uint8_t> whole = AsResource(testing::LayoutSource(name));
        // The last closing brace ends the script; only trailing blanks may follow it.
        size_t lastBrace = whole.size();
        while (lastBrace > 0 && whole[lastBrace - 1] != '}') {
            --lastBrace;
        }
        ASSERT_GT(lastBrace, 2u);
        for (size_t size = 0; size < lastBrace; ++size) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
            EXPECT_FALSE(ParseLayoutResource(cut.data(), cut.size())) << name << " at " << size;
        }
        EXPECT_TRUE(ParseLayoutResource(whole.data(), whole.size())) << name;
    }
}

} // namespace
} // namespace layout
