// The module's icon group: 32 x 32 in 16 and in 256 colours, and 16 x 16 in 16 colours.
#include "resources/tests/IconImage.h"
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using moduleresources::ReadLe16;
using moduleresources::ReadLe32;

struct IconCase {
    uint8_t size;
    uint8_t colourCount; // 0 stands for 256
    uint16_t bitCount;
    uint32_t bytes; // header, palette, colour rows, mask rows
};

const std::vector<IconCase> kIcons = {
    {32, 16, 4, 40 + 16 * 4 + 32 * 16 + 32 * 4},
    {32, 0, 8, 40 + 256 * 4 + 32 * 32 + 32 * 4},
    {16, 16, 4, 40 + 16 * 4 + 16 * 8 + 16 * 4},
};

// Group entries are 14 bytes: width, height, colour count and a reserved byte, then planes,
// bit count, image size and the icon's id.
constexpr size_t kEntryBytes = 14;

std::string Group() {
    return moduleresources::ResourceBytes(RT_GROUP_ICON, "PLUGINICON").value_or("");
}

TEST(PluginIcon, GroupListsThreeImagesInOrder) {
    const std::string group = Group();
    ASSERT_EQ(group.size(), 6 + kIcons.size() * kEntryBytes) << "no icon group PLUGINICON";
    EXPECT_EQ(ReadLe16(group, 0), 0);
    EXPECT_EQ(ReadLe16(group, 2), 1);
    EXPECT_EQ(ReadLe16(group, 4), kIcons.size());
    for (size_t i = 0; i < kIcons.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t entry = 6 + i * kEntryBytes;
        EXPECT_EQ(static_cast<uint8_t>(group[entry]), kIcons[i].size);
        EXPECT_EQ(static_cast<uint8_t>(group[entry + 1]), kIcons[i].size);
        EXPECT_EQ(static_cast<uint8_t>(group[entry + 2]), kIcons[i].colourCount);
        EXPECT_EQ(ReadLe16(group, entry + 4), 1);
        EXPECT_EQ(ReadLe16(group, entry + 6), kIcons[i].bitCount);
        EXPECT_EQ(ReadLe32(group, entry + 8), kIcons[i].bytes);
    }
}

TEST(PluginIcon, EachImageMatchesItsEntryAndLoads) {
    const std::string group = Group();
    ASSERT_EQ(group.size(), 6 + kIcons.size() * kEntryBytes);
    for (size_t i = 0; i < kIcons.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& expected = kIcons[i];
        const uint16_t id = ReadLe16(group, 6 + i * kEntryBytes + 12);
        const auto bytes = moduleresources::ResourceBytes(RT_ICON, MAKEINTRESOURCEA(id));
        ASSERT_TRUE(bytes) << "the group names icon " << id << ", which is missing";
        EXPECT_EQ(bytes->size(), expected.bytes);
        const auto image = moduleresources::ReadIconImage(*bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), expected.size);
        EXPECT_EQ(image->Height(), expected.size);
        EXPECT_EQ(image->header.biBitCount, expected.bitCount);
        // The picture sits in a frame with transparent corners.
        EXPECT_TRUE(image->Transparent(0, 0));
        EXPECT_TRUE(image->Transparent(expected.size - 1, expected.size - 1));
        EXPECT_FALSE(image->Transparent(expected.size / 2, expected.size / 2));
        // Where the noise has faded: blue sky near the top, green hill near the bottom.
        const int x = expected.size / 2;
        const uint32_t sky = image->Colour(x, expected.size / 4);
        const uint32_t hill = image->Colour(x, expected.size * 13 / 16);
        EXPECT_GT(sky & 0xFF, (sky >> 8) & 0xFF) << std::hex << sky;
        EXPECT_GT((hill >> 8) & 0xFF, hill & 0xFF) << std::hex << hill;

        std::string copy = *bytes; // the window system wants writable bytes
        const HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(copy.data()),
                                                    static_cast<DWORD>(copy.size()), TRUE,
                                                    0x00030000, expected.size, expected.size, 0);
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        BITMAP colour{};
        ASSERT_NE(GetObjectA(info.hbmColor, sizeof colour, &colour), 0);
        EXPECT_EQ(colour.bmWidth, expected.size);
        EXPECT_EQ(colour.bmHeight, expected.size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

TEST(PluginIcon, WindowSystemPicksTheSizeAskedFor) {
    std::string group = Group();
    ASSERT_EQ(group.size(), 6 + kIcons.size() * kEntryBytes);
    auto* directory = reinterpret_cast<BYTE*>(group.data());
    const struct {
        int size;
        size_t entry;
    } asks[] = {{16, 2}, {32, 1}};
    for (const auto& ask : asks) {
        SCOPED_TRACE(ask.size);
        // At 32 x 32 the deeper of the two images wins on the true-colour test display.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(directory, TRUE, ask.size, ask.size, LR_DEFAULTCOLOR),
                  ReadLe16(group, 6 + ask.entry * kEntryBytes + 12));
    }
}

} // namespace
