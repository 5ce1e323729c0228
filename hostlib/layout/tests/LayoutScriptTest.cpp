// The grammar construct by construct, and the scripts it must refuse.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "hostlib/layout/LayoutScript.h"

namespace layout {
namespace {

// A dialog around one element, so that each case shows only the construct it is about.
std::string InDialog(const std::string& element) {
    // The line break before the brace matters: an element may end in a # comment, which would
    // otherwise swallow the brace.
    return "dialog name: \"$$$/T=Title\" {\n" + element + "\n}";
}

// A static text inside `depth` rows.
std::string Nested(int depth) {
    // The dialog that InDialog adds around this is not counted in depth.
    std::string script;
    for (int i = 0; i < depth; ++i) {
        script += "row { ";
    }
    script += "static;";
    for (int i = 0; i < depth; ++i) {
        script += " }";
    }
    return script;
}

const Node& OnlyElement(const Layout& layout) {
    // at() throws when there are no children, so an empty layout fails the test instead of being
    // read out of bounds.
    return layout.children.at(0);
}

// One script that must parse. The check runs only after it did, so it can use the layout without
// testing for null.
struct Accepted {
    const char* what;
    std::string script;
    std::function<void(const Layout&)> check;
};

TEST(LayoutScript, EachConstructReadsAsWritten) {
    const std::vector<Accepted> cases = {
        {"title keeps its stored form", InDialog("static;"),
         [](const Layout& l) { EXPECT_EQ(l.title, "$$$/T=Title"); }},
        {"named text constants", InDialog("button name: gOKString; button name: gCancelString;"),
         [](const Layout& l) {
             // Compared by shown text, so the constant's key is free to change.
             EXPECT_EQ(ShownText(l.children[0].name), "OK");
             EXPECT_EQ(ShownText(l.children[1].name), "Cancel");
         }},
        {"view names, numbers and four-character codes",
         InDialog("user view: tkPreviewControl; static view: tkZoomLevelText; button view: "
                  "tkZoomOutButton; button view: tkZoomInButton; button view: tkOKButton; "
                  "button view: tkCancelButton; edit view: 1001; static view: 'quaC';"),
         [](const Layout& l) {
             // The first six are the ids behind the named views. A four-character code is cut to
             // its low 16 bits: 'quaC' is the bytes 71 75 61 43, of which 6143 remains.
             const std::vector<int32_t> expected = {95, 96, 97, 98, 1, 2, 1001, 0x6143};
             // ASSERT inside a check leaves only that lambda; here it keeps the loop from indexing
             // past the children.
             ASSERT_EQ(l.children.size(), expected.size());
             for (size_t i = 0; i < expected.size(); ++i) {
                 EXPECT_EQ(l.children[i].view, expected[i]) << i;
             }
         }},
        {"items of every kind", InDialog("user; control; button; static; edit; popup; slider;"),
         [](const Layout& l) {
             // In the order in which the script lists the items.
             const std::vector<NodeKind> kinds = {
                 NodeKind::User, NodeKind::Control, NodeKind::Button, NodeKind::StaticText,
                 NodeKind::Edit, NodeKind::Popup,   NodeKind::Slider};
             ASSERT_EQ(l.children.size(), kinds.size());
             for (size_t i = 0; i < kinds.size(); ++i) {
                 EXPECT_EQ(l.children[i].kind, kinds[i]) << i;
             }
         }},
        {"flags, slot and resource id",
         InDialog("button slot: 3 id: 607 tab_stop: true default: true starts_group: false;"),
         [](const Layout& l) {
             const Node& n = OnlyElement(l);
             // Comparing the optional with a number also covers presence, because an empty
             // optional equals no value.
             EXPECT_EQ(n.slot, 3);
             EXPECT_EQ(n.resourceId, 607);
             EXPECT_TRUE(n.tabStop);
             EXPECT_TRUE(n.defaultButton);
             EXPECT_FALSE(n.startsGroup);
         }},
        {"alignments, the tolerated spelling among them",
         InDialog("row horziontal: align_fill vertical: align_bottom child_horizontal: "
                  "align_centre child_vertical: align_top { static horizontal: align_right "
                  "vertical: align_center; }"),
         [](const Layout& l) {
             // The row is written with the misspelt "horziontal", which must set the same field as
             // the right spelling.
             const Node& row = OnlyElement(l);
             EXPECT_EQ(row.horizontal, Align::Fill);
             EXPECT_EQ(row.vertical, Align::End);
             // Both spellings are accepted: align_centre here and align_center on the child, each
             // giving Centre.
             EXPECT_EQ(row.childHorizontal, Align::Centre);
             EXPECT_EQ(row.childVertical, Align::Start);
             EXPECT_EQ(row.children.at(0).horizontal, Align::End);
             EXPECT_EQ(row.children.at(0).vertical, Align::Centre);
         }},
        {"nested groups with spacing, window groups and order",
         InDialog("column spacing: gLargeSpace reversed: true window_group: 4 { row { "
                  "offscreen { user; } } }"),
         [](const Layout& l) {
             const Node& column = OnlyElement(l);
             EXPECT_EQ(column.kind, NodeKind::Column);
             EXPECT_TRUE(column.reversed);
             EXPECT_EQ(column.windowGroup, 4);
             ASSERT_TRUE(column.spacing);
             // gLargeSpace is stored as a plain number expression with the value 12.
             EXPECT_EQ(column.spacing->number, 12);
             // The path goes from the column through the row to the offscreen group.
             EXPECT_EQ(column.children.at(0).children.at(0).kind, NodeKind::Offscreen);
         }},
        {"the appearance setting and the about box marker",
         "setting use_mac_appearance = true;\n"
         "dialog name: \"About\" standard_about_box: true { static; }",
         [](const Layout& l) {
             // This case writes out its whole script, because the setting stands before the dialog
             // and the marker belongs in the dialog's own header.
             EXPECT_TRUE(l.useMacAppearance);
             EXPECT_TRUE(l.standardAboutBox);
         }},
        {"comments and blank lines", "# a layout\n\n" + InDialog("# nothing\nstatic; # end"),
         [](const Layout& l) { EXPECT_EQ(l.children.size(), 1u); }},
        {"expressions keep text widths for the measurement",
         "let w = max(text_width(\"$$$/A=Ab\"), 3 * char_width) + 32 - 2;\n" +
             InDialog("edit width: w height: (1 + 2) * 3;"),
         [](const Layout& l) {
             const Node& edit = OnlyElement(l);
             ASSERT_TRUE(edit.width && edit.height);
             // The variable's expression has taken the place of w. Operators of equal rank group
             // from the left, so max(...) + 32 - 2 is (max + 32) - 2, with the subtraction
             // outermost.
             EXPECT_EQ(edit.width->op, Expr::Op::Subtract);
             // The first step goes to the left side of the subtraction, the sum with 32; the
             // second to the left side of that sum, the maximum.
             const Expr& maximum = edit.width->operands.at(0).operands.at(0);
             EXPECT_EQ(maximum.op, Expr::Op::Max);
             EXPECT_EQ(maximum.operands.at(0).op, Expr::Op::TextWidth);
             EXPECT_EQ(maximum.operands.at(0).text, "$$$/A=Ab");
             // The parentheses keep the multiplication outermost; without them 1 + 2 * 3 would
             // have the addition there. The constants stay an expression instead of being folded
             // to 9.
             EXPECT_EQ(edit.height->op, Expr::Op::Multiply);
         }},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = ParseLayoutScript(c.script);
        // Fatal, because the check dereferences the layout; a script that does not parse therefore
        // also ends the cases after it.
        ASSERT_TRUE(layout) << c.script;
        c.check(*layout);
    }
}

TEST(LayoutScript, RefusesMalformedScripts) {
    // Give a new case just one fault. The loop sees only that a script was refused, not why, so a
    // second mistake would hide a parser that has begun to accept the first. The "negative
    // literal" case is about attributes that take a plain number; a width may subtract, and a
    // negative result is then refused by the arrangement. "Nesting too deep" has its counterpart
    // in the marker test, where 20 levels are accepted.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"no dialog", "let a = 1;"},
        {"two dialogs", InDialog("static;") + InDialog("static;")},
        {"empty dialog", "dialog name: \"x\" { }"},
        {"unknown word", InDialog("label;")},
        {"unknown attribute", InDialog("static colour: 3;")},
        {"group attribute on an item", InDialog("static spacing: 3;")},
        {"item attribute on a group", InDialog("row slot: 3 { static; }")},
        {"repeated attribute", InDialog("static slot: 1 slot: 2;")},
        {"unbalanced group", "dialog name: \"x\" { row { static; }"},
        {"extra closing brace", InDialog("static;") + "}"},
        {"missing semicolon", InDialog("static slot: 1")},
        {"bad number", InDialog("static slot: 12x;")},
        {"number too large", InDialog("static slot: 99999;")},
        {"negative literal", InDialog("static slot: -1;")},
        {"truncated text", InDialog("static name: \"$$$/A=abc;")},
        {"text across lines", InDialog("static name: \"a\nb\";")},
        {"short code", InDialog("static view: 'qua';")},
        {"unknown constant", InDialog("static width: gHugeSpace;")},
        {"unknown alignment", InDialog("static horizontal: align_middle;")},
        {"not a boolean", InDialog("button default: yes;")},
        {"unknown setting", "setting use_colour = true;\n" + InDialog("static;")},
        {"variable used before it is defined", InDialog("static width: w;") + "let w = 1;"},
        {"variable defined twice", "let w = 1; let w = 2;\n" + InDialog("static;")},
        {"variable named like a constant", "let gSmallGap = 1;\n" + InDialog("static;")},
        {"dangling operator", InDialog("static width: 1 +;")},
        {"empty max", InDialog("static width: max();")},
        {"stray character", InDialog("static @;")},
        {"nesting too deep", InDialog(Nested(40))},
    };
    for (const auto& [what, script] : cases) {
        // what names the failing case, as the scripts alone would be hard to tell apart.
        EXPECT_FALSE(ParseLayoutScript(script)) << what;
    }
}

TEST(LayoutScript, ExpressionsThatDoubleWithoutEndAreRefused) {
    // Each variable is used twice by the next: copying them would grow without bound.
    std::string script = "let v0 = 1;\n";
    // Operands are held by value, so a variable put into an expression brings its whole tree. v0
    // is 1 node, v1 is an addition with two copies, 3 nodes, and v2 has 7; v39 would have 2^40 -
    // 1, about a million million. The parser has to stop long before that.
    for (int i = 1; i < 40; ++i) {
        script += "let v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + v" +
                  std::to_string(i - 1) + ";\n";
    }
    EXPECT_FALSE(ParseLayoutScript(script + InDialog("static width: v39;")));
}

TEST(LayoutScript, ResourceNeedsItsMarker) {
    const std::string script = InDialog("static;");
    std::vector<uint8_t> bytes = {0xFD, 0xFF};
    bytes.insert(bytes.end(), script.begin(), script.end());
    EXPECT_TRUE(ParseLayoutResource(bytes.data(), bytes.size()));

    std::vector<uint8_t> swapped = bytes;
    // The same two bytes in the wrong order, FF FD, are no marker.
    std::swap(swapped[0], swapped[1]);
    EXPECT_FALSE(ParseLayoutResource(swapped.data(), swapped.size()));
    // Half a marker. The parser must check the size before it looks at the second byte.
    EXPECT_FALSE(ParseLayoutResource(bytes.data(), 1));
    // A complete marker with an empty script after it, which is refused like the empty script
    // above.
    EXPECT_FALSE(ParseLayoutResource(bytes.data(), 2));
    // With no data at all the pointer must not be read.
    EXPECT_FALSE(ParseLayoutResource(nullptr, 0));
    // A terminator is no part of the script.
    bytes.push_back(0);
    // The zero byte counts as a stray character after the closing brace.
    EXPECT_FALSE(ParseLayoutResource(bytes.data(), bytes.size()));
    // Nesting well inside the limit is fine.
    EXPECT_TRUE(ParseLayoutScript(InDialog(Nested(20))));
}

// The example of the library's README: the indented block after "Example:".
TEST(LayoutScript, TheReadmeExampleIsAValidLayout) {
    // The path comes from a macro that has to be defined when this test is compiled.
    std::ifstream readme(VELTANE_LIBRARY_README);
    ASSERT_TRUE(readme) << VELTANE_LIBRARY_README;
    std::string line;
    std::string example;
    bool inExample = false;
    while (std::getline(readme, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a "starts
        // with" test. The heading line itself is not collected.
        if (line.rfind("Example:", 0) == 0) {
            inExample = true;
        } else if (inExample && !line.empty() && line.rfind("    ", 0) != 0 && !example.empty()) {
            // The block ends at the first line that has text but no indent of four blanks, once
            // something has been collected. Blank lines do not end it, so the example may contain
            // them.
            break;
        } else if (inExample) {
            // The indent stays in, as the parser skips blanks; the line break that getline removed
            // is put back, because it ends # comments.
            example += line + "\n";
        }
    }
    // Fails clearly when the README has lost its "Example:" heading, instead of reporting an empty
    // script that does not parse.
    ASSERT_FALSE(example.empty());
    const auto layout = ParseLayoutScript(example);
    ASSERT_TRUE(layout) << example;
    EXPECT_EQ(ShownText(layout->title), "Demo");
}

TEST(LayoutScript, ShownTextIsWhatFollowsTheKey) {
    EXPECT_EQ(ShownText("$$$/KorvanePlugin/Shared/Cancel=Cancel"), "Cancel");
    // The blank at the end belongs to the text and is not trimmed.
    EXPECT_EQ(ShownText("$$$/Veltane/Static/Line3=A plug-in filter for "), "A plug-in filter for ");
    // The first "=" ends the key; later ones are text.
    EXPECT_EQ(ShownText("$$$/Key=a=b"), "a=b");
    // Without an "=" there is no default to show, so the stored text comes back whole.
    EXPECT_EQ(ShownText("$$$/NoDefault"), "$$$/NoDefault");
    // An "=" alone does not make a key: without the "$$$/" prefix nothing is cut off.
    EXPECT_EQ(ShownText("plain=text"), "plain=text");
}

} // namespace
} // namespace layout
