// The layout arithmetic on small fixtures, with a font of fixed proportions (FakeMeasure).
#include <gtest/gtest.h>

#include "hostlib/layout/LayoutArrangement.h"
#include "hostlib/layout/tests/FakeMeasure.h"

namespace layout {
namespace {

// Parses the elements inside a titled dialog and arranges them with the fixed font. A script that
// does not parse is recorded as a failure of the running test, so an empty result can only pass as
// a refusal when it came from ArrangeLayout.
std::optional<Arrangement> Arrange(const std::string& elements) {
    const auto layout = ParseLayoutScript("dialog name: \"$$$/T=Title\" {\n" + elements + "\n}");
    if (!layout) {
        ADD_FAILURE() << "does not parse: " << elements;
        return std::nullopt;
    }
    return ArrangeLayout(*layout, testing::FakeMeasure());
}

// Returns the first item with this id, as a reference into the arrangement, which must outlive it.
// A missing id throws, which gtest reports as a failure of that test instead of going on with a
// wrong item.
const PlacedItem& ById(const Arrangement& arrangement, int32_t id) {
    for (const PlacedItem& item : arrangement.items) {
        if (item.id == id) {
            return item;
        }
    }
    throw std::runtime_error("no item " + std::to_string(id));
}

// The checks are not fatal, so one run shows all the sides that are off.
void ExpectRect(const PlacedItem& item, PixelRect expected) {
    EXPECT_EQ(item.rect.x, expected.x) << "item " << item.id;
    EXPECT_EQ(item.rect.y, expected.y) << "item " << item.id;
    EXPECT_EQ(item.rect.width, expected.width) << "item " << item.id;
    EXPECT_EQ(item.rect.height, expected.height) << "item " << item.id;
}

// Expected positions are written as this margin plus an offset inside the dialog, so they hold if
// the margin changes.
constexpr int32_t m = dialogMargin;

TEST(LayoutArrangement, RowsAndColumnsStackWithTheirSpacing) {
    const auto a = Arrange("row spacing: 5 { user view: 1 width: 10 height: 20; user view: 2 "
                           "width: 30 height: 8; }\n"
                           "column spacing: gSmallGap { user view: 3 width: 7 height: 9; user "
                           "view: 4 width: 7 height: 9; }");
    ASSERT_TRUE(a);
    // The row is 45 by 20; the column below it, after the dialog's own spacing of 12.
    ExpectRect(ById(*a, 1), {m, m, 10, 20});
    // x is 10 for the first item plus the spacing of 5; y is half the spare height, (20 - 8) / 2 =
    // 6.
    ExpectRect(ById(*a, 2), {m + 15, m + 6, 30, 8}); // centred across the row
    // The row's height of 20 plus the dialog's spacing of 12 gives 32.
    ExpectRect(ById(*a, 3), {m, m + 32, 7, 9});
    // 9 for the item above plus 4, the value of gSmallGap.
    ExpectRect(ById(*a, 4), {m, m + 32 + 13, 7, 9});
    EXPECT_EQ(a->clientWidth, 45 + 2 * m);
    // The last content term is the column: 9 + 4 + 9 = 22.
    EXPECT_EQ(a->clientHeight, 20 + 12 + 22 + 2 * m);
}

TEST(LayoutArrangement, SpareSpaceGoesWhereTheAlignmentsSay) {
    // Each row gets the width of the 100-pixel item above it.
    const struct {
        const char* what;
        const char* children;
        // The y values are left at 0 and set in the loop. A row's default spacing is 6, so the
        // spare width is 100 - 10 - 6 - 20 = 64. Two filling items get 32 each and become 42 and
        // 52 wide. A centred first item has 32 before it and 32 after the second item, which moves
        // along with it to 32 + 10 + 6 = 48.
        std::vector<PixelRect> expected; // items 1 and 2
    } cases[] = {
        {"start",
         "user view: 1 width: 10 height: 4; user view: 2 width: 20 height: 4;",
         {{m, 0, 10, 4}, {m + 16, 0, 20, 4}}},
        {"end pushes the rest right",
         "user view: 1 width: 10 height: 4; user view: 2 width: 20 height: 4 horizontal: "
         "align_right;",
         {{m, 0, 10, 4}, {m + 80, 0, 20, 4}}},
        {"fill shares the space",
         "user view: 1 width: 10 height: 4 horizontal: align_fill; user view: 2 width: 20 "
         "height: 4 horizontal: align_fill;",
         {{m, 0, 42, 4}, {m + 48, 0, 52, 4}}},
        {"centre",
         "user view: 1 width: 10 height: 4 horizontal: align_center; user view: 2 "
         "width: 20 height: 4;",
         {{m + 32, 0, 10, 4}, {m + 48, 0, 20, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = Arrange(std::string("column spacing: 0 { user view: 9 width: 100 height: "
                                           "6; row { ") +
                               c.children + " } }");
        ASSERT_TRUE(a);
        for (int32_t id = 1; id <= 2; ++id) {
            PixelRect expected = c.expected[size_t(id - 1)];
            // Below item 9, which is 6 high, in a column without spacing.
            expected.y = m + 6;
            ExpectRect(ById(*a, id), expected);
        }
    }
}

TEST(LayoutArrangement, CrossAlignmentFollowsTheItemThenTheGroup) {
    const auto a = Arrange(
        "row child_vertical: align_top { user view: 1 width: 4 height: 30; user view: 2 width: "
        "4 height: 10; user view: 3 width: 4 height: 10 vertical: align_bottom; user view: 4 "
        "width: 4 height: 10 vertical: align_fill; }\n"
        "column { user view: 5 width: 40 height: 2; user view: 6 width: 10 height: 2 horizontal: "
        "align_right; user view: 7 width: 10 height: 2 horizontal: align_center; }");
    ASSERT_TRUE(a);
    // Item 2 names no vertical alignment and takes align_top from the row; the items below
    // override it with their own.
    EXPECT_EQ(ById(*a, 2).rect.y, m);
    // The row is as high as item 1, so align_bottom leaves 30 - 10 = 20 above.
    EXPECT_EQ(ById(*a, 3).rect.y, m + 20);
    // Three items of 4 with a spacing of 6 after each put it at 30. Fill replaces its own height
    // of 10 by the row's 30.
    ExpectRect(ById(*a, 4), {m + 30, m, 4, 30});
    // The column is as wide as its widest item (40); the others sit inside it.
    EXPECT_EQ(ById(*a, 6).rect.x, m + 30);
    // Centred: (40 - 10) / 2 = 15. Item 6 sits at the right edge, at 40 - 10 = 30.
    EXPECT_EQ(ById(*a, 7).rect.x, m + 15);
}

TEST(LayoutArrangement, ReversedGroupsRunBackwards) {
    const auto a = Arrange("row reversed: true spacing: 0 { user view: 1 width: 10 height: 1; "
                           "user view: 2 width: 20 height: 1; }");
    ASSERT_TRUE(a);
    EXPECT_EQ(ById(*a, 2).rect.x, m);
    // Item 2 was written last but is placed first, so item 1 starts after its 20 pixels.
    EXPECT_EQ(ById(*a, 1).rect.x, m + 20);
}

TEST(LayoutArrangement, OffscreenItemsTakeNoRoomAndStayOutOfSight) {
    const auto a = Arrange("column spacing: 5 { user view: 1 width: 10 height: 10; offscreen { "
                           "user view: 2 width: 8 height: 8; } user view: 3 width: 10 height: "
                           "10; }");
    ASSERT_TRUE(a);
    // 10 for item 1 and a single spacing of 5: the offscreen group adds neither its height nor a
    // second gap.
    EXPECT_EQ(ById(*a, 3).rect.y, m + 15);
    const PlacedItem& hidden = ById(*a, 2);
    EXPECT_TRUE(hidden.offscreen);
    // The right and bottom edges must not pass the client area's origin, so no part of the item
    // can be seen.
    EXPECT_LE(hidden.rect.x + hidden.rect.width, 0);
    EXPECT_LE(hidden.rect.y + hidden.rect.height, 0);
    EXPECT_EQ(a->clientHeight, 25 + 2 * m);
}

TEST(LayoutArrangement, SizesComeFromTextsCharactersAndVariables) {
    const auto a = Arrange(
        "static view: 1 name: \"$$$/K=Radius\";\n"
        "edit view: 2 width: 4 * char_width;\n"
        "button view: 3 name: \"$$$/K=A button text longer\";\n"
        "button view: 4 name: gOKString;\n"
        "popup view: 5 width: max(text_width(\"$$$/A=Low\"), text_width(\"Overlay Edge\")) + 32;");
    ASSERT_TRUE(a);
    // Only the shown text counts: the six letters of "Radius" at 6 pixels, without the key.
    EXPECT_EQ(ById(*a, 1).rect.width, 36);
    EXPECT_EQ(ById(*a, 1).rect.height, 13);
    EXPECT_EQ(ById(*a, 1).text, "Radius");
    // char_width is the widest character, 11 pixels in this font, not the 6 of ordinary text.
    EXPECT_EQ(ById(*a, 2).rect.width, 44);
    // 20 characters at 6 pixels, plus 20 that a button adds around its text.
    EXPECT_EQ(ById(*a, 3).rect.width, 20 * 6 + 20);
    // "OK" would need only 2 * 6 + 20 = 32 pixels, so the minimum width applies.
    EXPECT_EQ(ById(*a, 4).rect.width, buttonMinWidth);
    EXPECT_EQ(ById(*a, 4).rect.height, buttonHeight);
    // The longer text wins: 12 * 6 = 72 against 3 * 6 = 18. The sum with 32 is made after the
    // maximum.
    EXPECT_EQ(ById(*a, 5).rect.width, 12 * 6 + 32);
}

TEST(LayoutArrangement, SlotsOrderTheItemsAndWindowGroupsStartAtTheFirst) {
    const auto a = Arrange("row window_group: 1 { static view: 10 name: \"a\"; edit view: 11 "
                           "slot: 4; }\n"
                           "row { button view: 12 slot: 2; button view: 13 slot: 1 "
                           "starts_group: true; }");
    ASSERT_TRUE(a);
    std::vector<int32_t> order;
    for (const PlacedItem& item : a->items) {
        order.push_back(item.id);
    }
    // Slots sort upwards and may leave gaps, as 3 is unused here. An item without a slot comes
    // after those that have one, although 10 was written first.
    EXPECT_EQ(order, (std::vector<int32_t>{13, 12, 11, 10}));
    // The window group's first item in template order is the edit field, not the label.
    EXPECT_TRUE(ById(*a, 11).startsGroup);
    EXPECT_FALSE(ById(*a, 10).startsGroup);
    // This start comes from the item's own attribute, as its row has no window group.
    EXPECT_TRUE(ById(*a, 13).startsGroup);
    EXPECT_FALSE(ById(*a, 12).startsGroup);
}

TEST(LayoutArrangement, StaticTextAlignsItsTextAsItSits) {
    const auto a = Arrange("static view: 1; static view: 2 horizontal: align_center; static "
                           "view: 3 horizontal: align_right;");
    ASSERT_TRUE(a);
    EXPECT_EQ(ById(*a, 1).textAlign, TextAlign::Left);
    EXPECT_EQ(ById(*a, 2).textAlign, TextAlign::Centre);
    EXPECT_EQ(ById(*a, 3).textAlign, TextAlign::Right);
}

TEST(LayoutArrangement, RefusesLayoutsItCannotPlace) {
    // All of these must parse, since Arrange reports a parse error as a failure. The refusal comes
    // from the arithmetic: 5 - 10 is a valid expression whose value is -5, and the two widths of
    // 9000 add up to more than 18000 in their row.
    const char* cases[] = {
        "user view: 1 width: 5 - 10;",                 // negative size
        "user view: 1 width: 200 * 200;",              // beyond any screen
        "row { user width: 9000; user width: 9000; }", // a group too wide
        "user view: 1; user view: 1;",                 // one id twice
        "user slot: 2; user slot: 2;",                 // one slot twice
    };
    for (const char* elements : cases) {
        EXPECT_FALSE(Arrange(elements)) << elements;
    }
    // Items without a view share the "no id" value freely.
    EXPECT_TRUE(Arrange("user; user;"));
}

} // namespace
} // namespace layout
