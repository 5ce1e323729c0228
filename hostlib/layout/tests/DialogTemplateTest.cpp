// Template bytes read back as the window system reads them.
#include <gtest/gtest.h>

#include "hostlib/layout/DialogTemplate.h"
#include "hostlib/layout/tests/FakeMeasure.h"
#include "hostlib/layout/tests/TemplateReader.h"

namespace layout {
namespace {

using testing::Narrow;
using testing::ReadDialogTemplate;

// The 6 and 13 are the base units, in pixels, that the size checks below divide by, and 8 is the
// point size. FakeMeasure uses the same 6 and 13 for a character and a line.
const TemplateFont font{u"MS Shell Dlg", 8, 6, 13};
// Names that no predefined window class has, so a slider or the closing placement item is told
// apart from the system's own controls.
const TemplateClasses classes{u"TestSlider", u"TestPlacement"};

Arrangement OneOfEach() {
    // The byte E9 sits in an ordinary literal between two raw ones, because a raw literal would
    // keep the backslash as text. The blank after it is still inside the script's quotes, so the
    // title ends in a space.
    const auto layout = ParseLayoutScript(R"(
        dialog name: "$$$/T=Caf)"
                                          "\xE9"
                                          R"( " {
          column {
            button view: 1 slot: 1 name: gOKString default: true tab_stop: true;
            button view: 2 slot: 2 name: gCancelString;
            static view: 3 name: "$$$/K=Label" horizontal: align_right;
            edit view: 4 tab_stop: true;
            popup view: 5 width: 60;
            slider view: 6;
            user view: 7 class: "$$$/K=preview" width: 202 height: 152;
            control view: 8 class: "$$$/K=button" name: "+" width: 20 height: 20;
            control view: 9 class: "$$$/K=slider" width: 20 height: 20;
            user view: 10 class: "Custom";
            user;
          }
        })");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has a
    // result.
    EXPECT_TRUE(layout);
    const auto arrangement = ArrangeLayout(*layout, testing::FakeMeasure());
    EXPECT_TRUE(arrangement);
    return *arrangement;
}

TEST(DialogTemplate, HeaderCarriesStyleTitleFontAndSize) {
    const Arrangement arrangement = OneOfEach();
    const std::vector<uint8_t> bytes = BuildDialogTemplate(arrangement, font, classes);
    EXPECT_EQ(bytes.size() % 4, 0u);
    const auto read = ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->style, style::popup | style::caption | style::sysmenu | style::dsModalFrame |
                               style::dsSetFont);
    EXPECT_EQ(read->title, u"Caf\u00E9 ");
    EXPECT_EQ(read->face, u"MS Shell Dlg");
    EXPECT_EQ(read->pointSize, 8);
    // Pixels to dialog units at base units 6 by 13, rounded to the nearest unit.
    EXPECT_EQ(read->cx, (arrangement.clientWidth * 4 + 3) / 6);
    // Adding 6, half of 13 rounded down, turns the cut of integer division into rounding: 100
    // pixels give (800 + 6) / 13 = 62, where 800 / 13 alone would give 61.
    EXPECT_EQ(read->cy, (arrangement.clientHeight * 8 + 6) / 13);
    // The extra item is the placement item, which comes after the arranged ones.
    EXPECT_EQ(read->items.size(), arrangement.items.size() + 1);
}

TEST(DialogTemplate, EachKindGetsItsClassAndStyle) {
    const auto bytes = BuildDialogTemplate(OneOfEach(), font, classes);
    const auto read = ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    const uint32_t shown = style::child | style::visible;
    // Rows stand in template order: the two items with slots, then the others as written. Atom 0
    // means the class is given by name. A class the layout names may become an atom ("button"),
    // the caller's slider class ("slider") or a name in other letter case ("preview"). The last
    // row is the bare user item: without a view its id is 0xFFFF, and without a class it is a
    // static.
    const struct {
        uint16_t id;
        uint16_t atom;
        std::u16string className;
        uint32_t style;
        uint32_t exStyle;
        const char* text;
    } expected[] = {
        {1, buttonAtom, u"", shown | style::tabstop | style::bsDefPushButton, 0, "OK"},
        {2, buttonAtom, u"", shown, 0, "Cancel"},
        {3, staticAtom, u"", shown | style::ssRight, 0, "Label"},
        {4, editAtom, u"", shown | style::tabstop | style::esAutoHScroll, style::exClientEdge, ""},
        {5, comboBoxAtom, u"", shown | style::cbsDropDownList | style::vscroll, 0, ""},
        {6, 0, u"TestSlider", shown, 0, ""},
        {7, 0, u"Preview", shown, 0, ""},
        {8, buttonAtom, u"", shown, 0, "+"},
        {9, 0, u"TestSlider", shown, 0, ""},
        {10, 0, u"Custom", shown, 0, ""},
        {0xFFFF, staticAtom, u"", shown, 0, ""},
    };
    // Fatal on a mismatch, because the loop indexes the items read back by the table's length.
    ASSERT_EQ(read->items.size(), std::size(expected) + 1);
    for (size_t index = 0; index < std::size(expected); ++index) {
        const auto& item = read->items[index];
        SCOPED_TRACE(expected[index].id);
        EXPECT_EQ(item.id, expected[index].id);
        EXPECT_EQ(item.classAtom, expected[index].atom);
        EXPECT_EQ(item.className, expected[index].className);
        EXPECT_EQ(item.style, expected[index].style);
        EXPECT_EQ(item.exStyle, expected[index].exStyle);
        EXPECT_EQ(Narrow(item.text), expected[index].text);
    }
    const auto& placement = read->items.back();
    EXPECT_EQ(placement.className, u"TestPlacement");
    // Comparing the whole value also proves that the visible bit is not set, so the item carries
    // its text without being shown.
    EXPECT_EQ(placement.style, style::child | style::disabled);
}

TEST(DialogTemplate, PlacementItemListsTheExactPixels) {
    const Arrangement arrangement = OneOfEach();
    const auto bytes = BuildDialogTemplate(arrangement, font, classes);
    const auto read = ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    // The text of the last item holds the client size and then one rectangle per arranged item, in
    // the same order; the placement item does not list itself.
    const auto placements = DecodePlacements(Narrow(read->items.back().text));
    ASSERT_TRUE(placements);
    EXPECT_EQ(placements->clientWidth, arrangement.clientWidth);
    EXPECT_EQ(placements->clientHeight, arrangement.clientHeight);
    ASSERT_EQ(placements->rects.size(), arrangement.items.size());
    for (size_t index = 0; index < arrangement.items.size(); ++index) {
        const PlacedItem& item = arrangement.items[index];
        const PixelRect& rect = placements->rects[index];
        EXPECT_EQ(rect.x, item.rect.x);
        EXPECT_EQ(rect.y, item.rect.y);
        EXPECT_EQ(rect.width, item.rect.width);
        // A popup's window reaches over its dropped list.
        EXPECT_EQ(rect.height,
                  item.rect.height + (item.kind == NodeKind::Popup ? popupListHeight : 0));
    }
}

TEST(DialogTemplate, PlacementTextsThatAreNotWellFormedAreRefused) {
    EXPECT_TRUE(DecodePlacements("10,20"));
    // Negative positions and empty sizes are valid: offscreen items lie at negative coordinates.
    // The line above shows that a client size without rectangles is valid too.
    EXPECT_TRUE(DecodePlacements("10,20;-4000,-4000,0,0"));
    // Wrong counts, separators with nothing after them, letters, and trailing characters after a
    // complete number. The last text is well shaped, but its first number does not fit in 32 bits.
    for (const char* text : {"", "10", "10,", "10,20;", "10,20;1,2,3", "10,20;1,2,3,4;", "a,b",
                             "10,20;1,2,3,4x", "99999999999,1"}) {
        EXPECT_FALSE(DecodePlacements(text)) << text;
    }
}

TEST(DialogTemplate, AboutBoxHasNoSystemMenu) {
    const auto layout = ParseLayoutScript(
        "dialog name: \"About\" standard_about_box: true { static name: \"x\"; }");
    ASSERT_TRUE(layout);
    const auto arrangement = ArrangeLayout(*layout, testing::FakeMeasure());
    ASSERT_TRUE(arrangement);
    const auto bytes = BuildDialogTemplate(*arrangement, font, classes);
    const auto read = ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    // Only the two bits in question are tested, so other styles may change without touching this
    // test. The caption must stay, since the box still shows its title.
    EXPECT_EQ(read->style & style::sysmenu, 0u);
    EXPECT_NE(read->style & style::caption, 0u);
}

TEST(DialogTemplate, TextsAreWindows1252) {
    // 80 and 93 are the euro sign and the left double quote in Windows-1252, and E9 has the same
    // value in Unicode. 81 is unassigned there and passes through with its own value.
    EXPECT_EQ(WidenText("A\x80\x93\xE9\x81"), u"A\u20AC\u201C\u00E9\u0081");
}

} // namespace
} // namespace layout
