// PIZLoadString: keyed texts lose their key, plain texts come whole, and the buffer is never
// overrun.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "contract/UtilityLibrary.h"

namespace {

void* TestModule() {
    return GetModuleHandleW(nullptr);
}

struct LoadCase {
    uint32_t id;
    const char* expected;
};

class LoadedText : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadedText, DeliversTheTextAfterTheKey) {
    std::array<char, 64> buffer;
    buffer.fill('#');
    ASSERT_NE(PIZLoadString(TestModule(), GetParam().id, buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_STREQ(buffer.data(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    StringTable, LoadedText,
    testing::Values(LoadCase{100, "Text"},               // key, "=", text
                    LoadCase{101, "memory."},            // a placeholder text without key
                    LoadCase{326, "Insufficient"},       // the placeholder ids have no key
                    LoadCase{104, "a=b"},                // only the first "=" ends the key
                    LoadCase{105, ""},                   // a key with an empty text
                    LoadCase{103, "$$$/Test/NoDefault"}, // a key without "=" comes whole
                    LoadCase{106, "plain = not a key"},  // "=" in a plain text stays
                    LoadCase{107, "$$/Almost=key"},      // not the key prefix
                    LoadCase{4000, "Far"}));             // another block of the table

TEST(PluginLoadString, ReportsAMissingString) {
    std::array<char, 16> buffer;
    buffer.fill('#');
    EXPECT_EQ(PIZLoadString(TestModule(), 108, buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_EQ(buffer[0], '\0'); // an empty text, never stale bytes
    EXPECT_EQ(PIZLoadString(TestModule(), 99, buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_EQ(PIZLoadString(TestModule(), 70000, buffer.data(), int32_t(buffer.size())), 0);
}

struct TruncationCase {
    int32_t bufferSize;
    const char* expected;
};

class Truncation : public testing::TestWithParam<TruncationCase> {};

// id 102 holds "0123456789" after its key; the buffer sits between guard bytes.
TEST_P(Truncation, NeverWritesPastTheBuffer) {
    const int32_t size = GetParam().bufferSize;
    std::array<char, 40> memory;
    memory.fill('#');
    char* buffer = memory.data() + 8;
    EXPECT_NE(PIZLoadString(TestModule(), 102, buffer, size), 0);
    EXPECT_STREQ(buffer, GetParam().expected);
    for (size_t i = 0; i < memory.size(); ++i) {
        if (memory.data() + i < buffer || memory.data() + i >= buffer + size) {
            EXPECT_EQ(memory[i], '#') << "byte " << i << " outside the buffer was written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, Truncation,
                         testing::Values(TruncationCase{1, ""}, TruncationCase{2, "0"},
                                         TruncationCase{5, "0123"}, TruncationCase{10, "012345678"},
                                         TruncationCase{11, "0123456789"},
                                         TruncationCase{20, "0123456789"}));

TEST(PluginLoadString, WritesNothingWithoutRoom) {
    char guard[4] = {'#', '#', '#', '#'};
    EXPECT_NE(PIZLoadString(TestModule(), 100, guard, 0), 0); // found, but no room
    EXPECT_NE(PIZLoadString(TestModule(), 100, guard, -3), 0);
    EXPECT_NE(PIZLoadString(TestModule(), 100, nullptr, 10), 0);
    EXPECT_EQ(std::string(guard, 4), "####");
}

} // namespace
