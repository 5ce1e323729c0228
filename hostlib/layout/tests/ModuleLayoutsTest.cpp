// The module's two layouts: what their dialogs hold and how they are arranged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <tuple>

#include "hostlib/layout/DialogTemplate.h"
#include "hostlib/layout/tests/FakeMeasure.h"
#include "hostlib/layout/tests/TemplateReader.h"

namespace layout {
namespace {

using testing::LayoutSource;
using testing::Narrow;

// Runs one named script through parsing and arranging. The function returns a value, so it cannot
// use ASSERT; each failed step is recorded by EXPECT and the result is an empty Arrangement. That
// is why the tests check the items with an ASSERT before they index or search them.
Arrangement ArrangeSource(const std::string& name) {
    const std::string script = LayoutSource(name);
    EXPECT_FALSE(script.empty()) << name;
    const auto layout = ParseLayoutScript(script);
    EXPECT_TRUE(layout) << name;
    // EXPECT_TRUE records the failure and carries on, so this return keeps an empty result from
    // being dereferenced below.
    if (!layout) {
        return {};
    }
    const auto arrangement = ArrangeLayout(*layout, testing::FakeMeasure());
    EXPECT_TRUE(arrangement) << name;
    return arrangement.value_or(Arrangement{});
}

// Rectangles are half-open, so a shared edge is no overlap: with a at x 0 and width 10 and b at x
// 10, the test 10 < 0 + 10 fails and the result is false.
bool Overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

// Nothing visible overlaps, everything visible lies inside the client area, and the off-screen
// items lie wholly outside it.
void ExpectTidy(const Arrangement& a) {
    for (size_t i = 0; i < a.items.size(); ++i) {
        const PixelRect& r = a.items[i].rect;
        if (a.items[i].offscreen) {
            // An item counts as off-screen when it ends at or before the left or top edge: x -50
            // with width 50 ends at 0 and passes. An item past the right or bottom edge fails
            // here.
            EXPECT_TRUE(r.x + r.width <= 0 || r.y + r.height <= 0) << "item " << a.items[i].id;
            continue;
        }
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, a.clientWidth) << "item " << a.items[i].id;
        EXPECT_LE(r.y + r.height, a.clientHeight) << "item " << a.items[i].id;
        // Starting at i + 1 compares each pair once. An off-screen item i was skipped by the
        // continue above, so only j still needs the check.
        for (size_t j = i + 1; j < a.items.size(); ++j) {
            if (!a.items[j].offscreen) {
                EXPECT_FALSE(Overlap(r, a.items[j].rect))
                    << "items " << a.items[i].id << " and " << a.items[j].id;
            }
        }
    }
}

// The first item with the id wins. The reference points into a.items, so the arrangement must
// outlive it. A missing id throws, since there is no item to refer to, and GoogleTest reports the
// exception as a failure of the running test.
const PlacedItem& ById(const Arrangement& a, int32_t id) {
    for (const PlacedItem& item : a.items) {
        if (item.id == id) {
            return item;
        }
    }
    throw std::runtime_error("no item " + std::to_string(id));
}

TEST(ModuleLayouts, ParameterDialogHoldsEveryItemWithItsClassAndText) {
    const Arrangement a = ArrangeSource("parameters");
    ASSERT_FALSE(a.items.empty());
    EXPECT_EQ(a.title, "Veltane");
    // The two short names passed last come back as class names: u"S" on items 1002 and 1004, u"P"
    // on the last item of the template.
    const auto bytes = BuildDialogTemplate(a, {u"MS Shell Dlg", 8, 6, 13}, {u"S", u"P"});
    const auto read = testing::ReadDialogTemplate(bytes.data(), bytes.size());
    ASSERT_TRUE(read);

    // An item has either a class atom or a class name. The unused one is 0 or empty here, as it is
    // in ReadItem, so both can be compared for every item.
    struct Expected {
        uint16_t atom;
        std::u16string className;
        const char* text;
        bool tabStop;
    };
    // Keys are the 16-bit ids as the template stores them. The last two are the low halves of
    // four-character codes: 'quaC' is 0x71756143, which leaves 0x6143.
    const std::map<uint16_t, Expected> expected = {
        {1, {buttonAtom, u"", "OK", true}},
        {2, {buttonAtom, u"", "Cancel", false}},
        {95, {0, u"Preview", "", false}},
        {96, {staticAtom, u"", "100%", false}},
        {97, {buttonAtom, u"", "-", true}},
        {98, {buttonAtom, u"", "+", true}},
        {1001, {editAtom, u"", "", true}},
        {1002, {0, u"S", "", false}},
        {1003, {editAtom, u"", "", true}},
        {1004, {0, u"S", "", false}},
        {1005, {comboBoxAtom, u"", "", true}},
        {1006, {comboBoxAtom, u"", "", true}},
        {2003, {staticAtom, u"", "Radius", false}},
        {2004, {staticAtom, u"", "Threshold", false}},
        {0x6143, {staticAtom, u"", "Quality:", false}}, // 'quaC'
        {0x6443, {staticAtom, u"", "Mode:", false}},    // 'modC'
    };
    std::map<uint16_t, int> seen;
    int unnamed = 0;
    // The last item is left out and checked by its class name at the end. Writing index + 1 <
    // size() avoids size() - 1, which would wrap round for an empty list.
    for (size_t index = 0; index + 1 < read->items.size(); ++index) {
        const auto& item = read->items[index];
        // 0xFFFF is -1 in 16 bits. Several items share it, so they are counted instead of being
        // looked up by id.
        if (item.id == 0xFFFF) {
            ++unnamed;
            continue;
        }
        ++seen[item.id];
        const auto found = expected.find(item.id);
        // This has to be an ASSERT because found is dereferenced below.
        ASSERT_NE(found, expected.end()) << "unexpected item " << item.id;
        SCOPED_TRACE(item.id);
        EXPECT_EQ(item.classAtom, found->second.atom);
        EXPECT_EQ(item.className, found->second.className);
        EXPECT_EQ(Narrow(item.text), found->second.text);
        EXPECT_EQ((item.style & style::tabstop) != 0, found->second.tabStop);
        if (item.classAtom == comboBoxAtom) {
            // The combo box type is a value in the low two bits, not a set of flags, so it is
            // masked out and compared as a whole. Testing for a nonzero result would also accept
            // the other types.
            EXPECT_EQ(item.style & 0x3u, style::cbsDropDownList);
        }
    }
    // Unknown ids have already stopped the test, so equal sizes mean that every expected id was
    // met.
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_EQ(unnamed, 3); // the off-screen user items of slots 3, 4 and 5

    // OK comes first and is the default button, so it has the focus and takes Enter.
    EXPECT_EQ(read->items[0].id, 1);
    EXPECT_NE(read->items[0].style & style::bsDefPushButton, 0u);
    EXPECT_EQ(read->items[1].id, 2);
    EXPECT_EQ(read->items[1].style & style::bsDefPushButton, 0u);
    EXPECT_EQ(read->items.back().className, u"P");
}

TEST(ModuleLayouts, ParameterDialogIsArrangedLikeADialogOfItsKind) {
    const Arrangement a = ArrangeSource("parameters");
    ASSERT_FALSE(a.items.empty());
    ExpectTidy(a);
    const PixelRect preview = ById(a, 95).rect;
    EXPECT_EQ(preview.width, 202);
    EXPECT_EQ(preview.height, 152);
    EXPECT_EQ(preview.x, dialogMargin);
    EXPECT_EQ(preview.y, dialogMargin);
    // OK and Cancel at the top right, one above the other.
    const PixelRect ok = ById(a, 1).rect;
    const PixelRect cancel = ById(a, 2).rect;
    EXPECT_EQ(ok.x + ok.width, a.clientWidth - dialogMargin);
    EXPECT_EQ(ok.y, dialogMargin);
    EXPECT_EQ(cancel.x, ok.x);
    EXPECT_GT(cancel.y, ok.y + ok.height);
    // The zoom row below the preview, centred under it.
    const PixelRect out = ById(a, 97).rect;
    const PixelRect in = ById(a, 98).rect;
    EXPECT_GT(out.y, preview.y + preview.height);
    // The left and right gaps may differ by one pixel because an odd remainder cannot be halved: a
    // row 101 wide under a preview 202 wide leaves 101, split into 50 and 51.
    EXPECT_LE(std::abs((out.x - preview.x) - (preview.x + preview.width - (in.x + in.width))), 1);
    // Each slider under its field, both ending at the same place; labels level with fields.
    for (const auto& [label, field, slider] : {std::tuple{2003, 1001, 1002}, {2004, 1003, 1004}}) {
        const PixelRect l = ById(a, label).rect;
        const PixelRect f = ById(a, field).rect;
        const PixelRect s = ById(a, slider).rect;
        EXPECT_EQ(s.width, 197);
        EXPECT_EQ(f.x + f.width, s.x + s.width);
        EXPECT_EQ(l.x, s.x);
        EXPECT_GT(s.y, f.y + f.height);
        // Compares vertical centres in whole pixels: a label at y 13 with height 12 and a field at
        // y 10 with height 18 both give 19.
        EXPECT_EQ(l.y + l.height / 2, f.y + f.height / 2);
    }
    // The popup labels share one width with their texts on the right, the popups one column.
    EXPECT_EQ(ById(a, 0x6143).rect.width, ById(a, 0x6443).rect.width);
    EXPECT_EQ(ById(a, 0x6143).textAlign, TextAlign::Right);
    EXPECT_EQ(ById(a, 1005).rect.x, ById(a, 1006).rect.x);
    // The text has 12 characters, counted at 6 pixels each, so the expected width is 72 + 32 =
    // 104.
    EXPECT_EQ(ById(a, 1005).rect.width, 12 * 6 + 32); // "Overlay Edge" plus 32
    EXPECT_EQ(ById(a, 96).textAlign, TextAlign::Centre);
}

TEST(ModuleLayouts, ParameterDialogWindowGroupsAndTabOrder) {
    const Arrangement a = ArrangeSource("parameters");
    ASSERT_FALSE(a.items.empty());
    std::vector<int32_t> slotted;
    for (const PlacedItem& item : a.items) {
        if (item.slot) {
            slotted.push_back(*item.slot);
        }
    }
    // The items are taken in arrangement order, so this checks that the order follows the slot
    // numbers. An empty list is sorted too, which is why the count is checked as well.
    EXPECT_TRUE(std::is_sorted(slotted.begin(), slotted.end()));
    EXPECT_EQ(slotted.size(), 16u);
    // A group runs from an item that starts one up to the next that does. OK starts one and Cancel
    // does not, so the two stay together.
    for (int32_t id : {1, 98, 1001, 1003, 1006}) {
        EXPECT_TRUE(ById(a, id).startsGroup) << id;
    }
    for (int32_t id : {2, 1002, 1004, 1005}) {
        EXPECT_FALSE(ById(a, id).startsGroup) << id;
    }
}

TEST(ModuleLayouts, AboutBoxShowsItsFourTextsCentred) {
    const Arrangement a = ArrangeSource("about");
    // An ASSERT, because the code below indexes items 0 to 3 directly.
    ASSERT_EQ(a.items.size(), 4u);
    EXPECT_EQ(a.title, "About Veltane");
    EXPECT_TRUE(a.standardAboutBox);
    // The comparison is exact, so the blank at the end of the third text matters.
    const char* texts[] = {"Veltane", "Version 8.0", "A plug-in filter for ",
                           "edge preserved smoothing."};
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(a.items[index].kind, NodeKind::StaticText);
        EXPECT_EQ(a.items[index].text, texts[index]);
    }
    ExpectTidy(a);
    // Name and version share the first row, at its two ends.
    EXPECT_EQ(a.items[0].rect.y, a.items[1].rect.y);
    EXPECT_EQ(a.items[0].rect.x, dialogMargin);
    EXPECT_EQ(a.items[1].rect.x + a.items[1].rect.width, a.clientWidth - dialogMargin);
    const PixelRect line4 = a.items[3].rect;
    EXPECT_EQ(line4.x - dialogMargin, a.clientWidth - dialogMargin - (line4.x + line4.width));
}

} // namespace
} // namespace layout
