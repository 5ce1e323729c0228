// The open hand shown while the preview is dragged: one 32 x 32 monochrome image, hot spot 7, 7.
#include "resources/tests/IconImage.h"
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using moduleresources::ReadLe16;
using moduleresources::ReadLe32;

// A cursor resource is the hot spot, two 16-bit words, then the image: a 40-byte header, two
// palette entries, 32 rows of 4 bytes of colour and 32 rows of 4 bytes of mask.
constexpr uint32_t kCursorBytes = 4 + 40 + 8 + 128 + 128;

struct GroupEntry {
    uint16_t width, height, planes, bitCount;
    uint32_t bytes;
    uint16_t id;
};

// The group: reserved 0, type 2 (cursor), one entry of 14 bytes.
std::optional<GroupEntry> OnlyEntryOfGroup() {
    const auto group = moduleresources::ResourceBytes(RT_GROUP_CURSOR, "HAND");
    if (!group || group->size() != 6 + 14 || ReadLe16(*group, 0) != 0 || ReadLe16(*group, 2) != 2 ||
        ReadLe16(*group, 4) != 1) {
        return std::nullopt;
    }
    return GroupEntry{ReadLe16(*group, 6),  ReadLe16(*group, 8),  ReadLe16(*group, 10),
                      ReadLe16(*group, 12), ReadLe32(*group, 14), ReadLe16(*group, 18)};
}

TEST(HandCursor, GroupHoldsOneMonochrome32By32Entry) {
    const auto entry = OnlyEntryOfGroup();
    ASSERT_TRUE(entry) << "no cursor group HAND with exactly one entry";
    EXPECT_EQ(entry->width, 32);
    // Cursor groups count the colour rows and the mask rows.
    EXPECT_EQ(entry->height, 64);
    EXPECT_EQ(entry->planes, 1);
    EXPECT_EQ(entry->bitCount, 1);
    EXPECT_EQ(entry->bytes, kCursorBytes);
}

TEST(HandCursor, ImageStartsWithHotSpotThenMonochromeBitmap) {
    const auto entry = OnlyEntryOfGroup();
    ASSERT_TRUE(entry);
    const auto cursor = moduleresources::ResourceBytes(RT_CURSOR, MAKEINTRESOURCEA(entry->id));
    ASSERT_TRUE(cursor) << "the group names cursor " << entry->id << ", which is missing";
    ASSERT_EQ(cursor->size(), kCursorBytes);
    EXPECT_EQ(ReadLe16(*cursor, 0), 7);
    EXPECT_EQ(ReadLe16(*cursor, 2), 7);

    const auto image = moduleresources::ReadIconImage(cursor->substr(4));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.biWidth, 32);
    EXPECT_EQ(image->header.biHeight, 64);
    EXPECT_EQ(image->header.biBitCount, 1);
    EXPECT_EQ(image->header.biCompression, static_cast<DWORD>(BI_RGB));
    // Black then white; the palm under the hot spot is white, the far corner shows through.
    EXPECT_EQ(ReadLe32(*cursor, 4 + 40), 0x00000000u);
    EXPECT_EQ(ReadLe32(*cursor, 4 + 44), 0x00FFFFFFu);
    EXPECT_FALSE(image->Transparent(7, 7));
    EXPECT_EQ(image->ColourIndex(7, 7), 1u);
    EXPECT_TRUE(image->Transparent(31, 31));
    EXPECT_TRUE(image->Transparent(0, 0));
}

TEST(HandCursor, WindowSystemLoadsItWithItsHotSpot) {
    const HMODULE image = moduleresources::ModuleImage();
    ASSERT_NE(image, nullptr);
    const HCURSOR cursor = LoadCursorA(image, "HAND");
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 7u);
    EXPECT_EQ(info.yHotspot, 7u);
    // A monochrome cursor has no colour bitmap; its mask holds both halves.
    EXPECT_EQ(info.hbmColor, nullptr);
    BITMAP mask{};
    ASSERT_NE(GetObjectA(info.hbmMask, sizeof mask, &mask), 0);
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64);
    DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
}

} // namespace
