/*
 * Checks how a Windows version word and the previous flags turn into the three operating system
 * flags. Each table row supplies both inputs and the expected result to one parameterised test,
 * which calls the computation directly and so needs no particular Windows version.
 */
#include <gtest/gtest.h>

#include "state/OperatingSystemFlags.h"

namespace {

// The previous flags matter because a major version below 4 leaves isVersion4OrLater as it was,
// while the other two flags are set afresh: 0x80000A03 with {1, 0, 1} gives {0, 1, 1}.
struct FlagCase {
    const char* name;
    uint32_t versionWord;
    OperatingSystemFlags previous;
    OperatingSystemFlags expected;
};

// The version word: bit 31 set for the non-NT family, the low byte is the major version.
const FlagCase flagCases[] = {
    {"NT 3.51 keeps a cleared version-4 flag", 0x00003303u, {0, 0, 0}, {0, 0, 0}},
    {"NT 3.51 keeps a set version-4 flag", 0x00003303u, {1, 1, 1}, {0, 0, 1}},
    {"NT 4 sets the version-4 flag", 0x05650004u, {0, 0, 0}, {0, 0, 1}},
    {"Windows 7 is NT 6.1", 0x1DB10106u, {1, 0, 0}, {0, 0, 1}},
    {"Win32s on Windows 3.1", 0x80000A03u, {0, 0, 0}, {0, 1, 0}},
    {"Win32s keeps a set version-4 flag", 0x80000A03u, {1, 0, 1}, {0, 1, 1}},
    {"Windows 98 is the 9x family", 0xC0000A04u, {0, 0, 0}, {1, 0, 1}},
    {"Windows 98 clears a stale Win32s flag", 0xC0000A04u, {0, 1, 0}, {1, 0, 1}},
    {"major version 0xFF counts as 4 or later", 0x000000FFu, {0, 0, 0}, {0, 0, 1}},
};

class OperatingSystemFlagsTest : public testing::TestWithParam<FlagCase> {};

TEST_P(OperatingSystemFlagsTest, FollowsTheVersionTable) {
    const FlagCase& c = GetParam();
    const OperatingSystemFlags flags = ComputeOperatingSystemFlags(c.versionWord, c.previous);
    EXPECT_EQ(flags.isWindows9x, c.expected.isWindows9x);
    EXPECT_EQ(flags.isWin32s, c.expected.isWin32s);
    EXPECT_EQ(flags.isVersion4OrLater, c.expected.isVersion4OrLater);
}

INSTANTIATE_TEST_SUITE_P(VersionWords, OperatingSystemFlagsTest, testing::ValuesIn(flagCases),
                         [](const testing::TestParamInfo<FlagCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // gtest accepts only letters, digits and underscores in a test
                                 // name, so "NT 4 sets" becomes "NT_4_sets". Two rows must not end
                                 // up with the same name.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

} // namespace
