// PIZLoadString: keyed texts lose their key, plain texts come whole, and the buffer is never
// overrun.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "contract/UtilityLibrary.h"

namespace {

// Loads strings from the test program's own resources through PIZLoadString and compares what
// lands in the buffer. One parameterised suite covers which part of a text is delivered, the other
// how it is cut to the buffer's size; the plain tests cover missing strings and calls without
// room. Throughout, a nonzero result means that the string was found, even if it was cut short or
// not written at all.
void* TestModule() {
    return GetModuleHandleW(nullptr);
}

struct LoadCase {
    const char* name;
    uint32_t id;
    const char* expected;
};

class LoadedText : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadedText, DeliversTheTextAfterTheKey) {
    std::array<char, 64> buffer;
    // Filled with a visible character, so the comparison only succeeds if the call writes the
    // terminator itself.
    buffer.fill('#');
    ASSERT_NE(PIZLoadString(TestModule(), GetParam().id, buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_STREQ(buffer.data(), GetParam().expected);
}

// A key starts with $$$ and runs to the first equals sign; with either part missing the text comes
// whole. String tables are stored in blocks of 16 ids, so 100 to 107 share a block while 326 and
// 4000 lie in others.
INSTANTIATE_TEST_SUITE_P(
    StringTable, LoadedText,
    testing::Values(LoadCase{"KeyedText", 100, "Text"},
                    LoadCase{"PlaceholderWithoutKey", 101, "memory."},
                    LoadCase{"PlaceholderId", 326, "Insufficient"},
                    LoadCase{"OnlyTheFirstEqualsEndsTheKey", 104, "a=b"},
                    LoadCase{"KeyWithAnEmptyText", 105, ""},
                    LoadCase{"KeyWithoutEqualsComesWhole", 103, "$$$/Test/NoDefault"},
                    LoadCase{"EqualsInAPlainTextStays", 106, "plain = not a key"},
                    LoadCase{"NotTheKeyPrefix", 107, "$$/Almost=key"},
                    LoadCase{"AnotherBlockOfTheTable", 4000, "Far"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(PluginLoadString, ReportsAMissingString) {
    std::array<char, 16> buffer;
    buffer.fill('#');
    // 108 falls in the same block of 16 as the strings that exist, so the block is found but its
    // entry is empty.
    EXPECT_EQ(PIZLoadString(TestModule(), 108, buffer.data(), int32_t(buffer.size())), 0);
    EXPECT_EQ(buffer[0], '\0'); // an empty text, never stale bytes
    EXPECT_EQ(PIZLoadString(TestModule(), 99, buffer.data(), int32_t(buffer.size())), 0);
    // 70000 doesn't fit in the 16 bits of a resource id.
    EXPECT_EQ(PIZLoadString(TestModule(), 70000, buffer.data(), int32_t(buffer.size())), 0);
}

struct TruncationCase {
    const char* name;
    int32_t bufferSize;
    const char* expected;
};

class Truncation : public testing::TestWithParam<TruncationCase> {};

// id 102 holds "0123456789" after its key; the buffer sits between guard bytes.
TEST_P(Truncation, NeverWritesPastTheBuffer) {
    const int32_t size = GetParam().bufferSize;
    // Eight guard bytes lie before the buffer and, at the largest size of 20, twelve after it. A
    // new case must not need more than 32 bytes.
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

// A buffer of n bytes takes n - 1 characters and the terminator, so the ten digits need 11: size
// 10 loses the 9, and size 1 holds the terminator alone.
INSTANTIATE_TEST_SUITE_P(BufferSizes, Truncation,
                         testing::Values(TruncationCase{"RoomForTheEndOnly", 1, ""},
                                         TruncationCase{"RoomForOne", 2, "0"},
                                         TruncationCase{"RoomForFour", 5, "0123"},
                                         TruncationCase{"OneShort", 10, "012345678"},
                                         TruncationCase{"JustEnough", 11, "0123456789"},
                                         TruncationCase{"Roomy", 20, "0123456789"}),
                         [](const testing::TestParamInfo<TruncationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PluginLoadString, WritesNothingWithoutRoom) {
    char guard[4] = {'#', '#', '#', '#'};
    EXPECT_NE(PIZLoadString(TestModule(), 100, guard, 0), 0); // found, but no room
    EXPECT_NE(PIZLoadString(TestModule(), 100, guard, -3), 0);
    EXPECT_NE(PIZLoadString(TestModule(), 100, nullptr, 10), 0);
    // The length is given because the array has no terminator; all four marks must survive the
    // zero and negative sizes.
    EXPECT_EQ(std::string(guard, 4), "####");
}

} // namespace
