/*
 * Tests the document's undo history, modified mark, selection and title through its public
 * methods, without a window. Images are filled with a single grey value that serves as a version
 * number, so reading the first pixel tells which state of the history is current.
 */
#include "host/desktop/DesktopDocument.h"

#include <gtest/gtest.h>

namespace {

veltane::host::Image8 Grey(uint8_t value, int32_t width = 4, int32_t height = 3) {
    return veltane::host::Image8(width, height, 1, value);
}

TEST(DesktopDocument, UndoAndRedoWalkTheFilterRuns) {
    DesktopDocument document;
    document.Open(Grey(1), "a.png");
    document.Replace(Grey(2));
    document.Replace(Grey(3));
    EXPECT_TRUE(document.CanUndo());
    EXPECT_FALSE(document.CanRedo());

    // The current image is 3, with 2 and 1 behind it, so two undos reach the opened image.
    document.Undo();
    EXPECT_EQ(document.Image().pixels[0], 2);
    document.Undo();
    EXPECT_EQ(document.Image().pixels[0], 1);
    EXPECT_FALSE(document.CanUndo());
    document.Undo(); // nothing left: no change
    EXPECT_EQ(document.Image().pixels[0], 1);

    document.Redo();
    EXPECT_EQ(document.Image().pixels[0], 2);
    // A new run drops what could be redone.
    document.Replace(Grey(4));
    EXPECT_FALSE(document.CanRedo());
    document.Undo();
    EXPECT_EQ(document.Image().pixels[0], 2);
}

// The modified mark follows the position in the history relative to the last save, so undo and
// redo can both set and clear it.
TEST(DesktopDocument, ModifiedUntilSavedAndAgainAfterUndoingPastTheSave) {
    DesktopDocument document;
    document.Open(Grey(1), "a.png");
    EXPECT_FALSE(document.IsModified());
    document.Replace(Grey(2));
    EXPECT_TRUE(document.IsModified());
    document.Undo();
    EXPECT_FALSE(document.IsModified()) << "back at the opened image";
    document.Redo();
    // Saving under another name also makes that file the document's own.
    document.MarkSaved("b.bmp");
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(document.File(), std::filesystem::path("b.bmp"));
    document.Undo();
    EXPECT_TRUE(document.IsModified()) << "the saved file holds the filtered image";
    document.Redo();
    EXPECT_FALSE(document.IsModified());
    // Opening starts afresh.
    document.Replace(Grey(5));
    // The run just before leaves the document modified and undoable, so the checks below show that
    // opening clears both.
    document.Open(Grey(6), "c.png");
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(document.CanUndo());
}

TEST(DesktopDocument, UndoReachesBackAFixedNumberOfRuns) {
    DesktopDocument document;
    document.Open(Grey(0), "a.png");
    // Five runs more than the history holds, so the oldest five states are lost and undoing ends
    // at image 5, not 0.
    for (size_t run = 1; run <= undoDepth + 5; ++run) {
        document.Replace(Grey(uint8_t(run)));
    }
    size_t undone = 0;
    while (document.CanUndo()) {
        document.Undo();
        ++undone;
    }
    EXPECT_EQ(undone, undoDepth);
    EXPECT_EQ(document.Image().pixels[0], 5);
}

// 4 x 3 grey images are 12 bytes: a budget of 40 keeps three, and a budget smaller than one
// image still keeps the last run undoable.
TEST(DesktopDocument, UndoKeepsWithinItsByteBudget) {
    for (const auto& [budget, kept] : {std::pair<size_t, size_t>{40, 3}, {5, 1}}) {
        DesktopDocument document(budget);
        document.Open(Grey(0), "a.png");
        for (uint8_t run = 1; run <= 6; ++run) {
            document.Replace(Grey(run));
        }
        size_t undone = 0;
        while (document.CanUndo()) {
            document.Undo();
            ++undone;
        }
        EXPECT_EQ(undone, kept) << "budget " << budget;
        // Six runs end at image 6. Three kept images take 36 of the 40 bytes and a fourth would
        // need 48, so undoing stops at 3; with the budget of 5 it stops at 5.
        EXPECT_EQ(document.Image().pixels[0], 6 - kept);
    }
}

TEST(DesktopDocument, SelectionsAreClippedAndEmptyOnesDeselect) {
    DesktopDocument document;
    document.Open(Grey(0, 10, 8), "a.png");
    // The image is 10 wide and 8 high, and AreaRect runs top, left, bottom, right. Without a
    // selection the filter area is the whole image.
    EXPECT_EQ(document.FilterArea(), (AreaRect{0, 0, 8, 10}));

    struct Case {
        AreaRect asked;
        std::optional<AreaRect> selected;
    };
    // Bottom and right are exclusive: {6, 9, 12, 14} keeps rows 6 and 7 of column 9, while equal
    // top and bottom hold no rows.
    const Case cases[] = {
        {{1, 2, 5, 7}, AreaRect{1, 2, 5, 7}},    {{-3, -4, 20, 30}, AreaRect{0, 0, 8, 10}},
        {{6, 9, 12, 14}, AreaRect{6, 9, 8, 10}}, {{3, 3, 3, 9}, std::nullopt}, // no rows
        {{9, 11, 12, 14}, std::nullopt},                                       // beside the image
    };
    for (const Case& c : cases) {
        // Starts from a valid selection, so an expected nullopt proves that an empty request
        // deselects and is not just ignored.
        document.Select(AreaRect{0, 0, 1, 1});
        document.Select(c.asked);
        EXPECT_EQ(document.Selection(), c.selected)
            << c.asked.top << "," << c.asked.left << "," << c.asked.bottom << "," << c.asked.right;
    }
    document.Select(AreaRect{2, 2, 4, 4});
    EXPECT_EQ(document.FilterArea(), (AreaRect{2, 2, 4, 4}));
    document.Deselect();
    EXPECT_EQ(document.FilterArea(), (AreaRect{0, 0, 8, 10}));
    // Selects the full 8 rows and 10 columns, which could not fit the 3 x 3 image opened next.
    document.SelectAll();
    EXPECT_EQ(document.Selection(), (AreaRect{0, 0, 8, 10}));
    // The selection belongs to the image that was open.
    document.Open(Grey(0, 3, 3), "b.png");
    EXPECT_FALSE(document.Selection().has_value());
}

// Covers the three forms of the title: the bare program name without a file, the file name without
// its folder, and a leading asterisk after a change. The accented letter checks that names outside
// ASCII survive the conversion.
TEST(DesktopDocument, TitleNamesTheFileAndMarksChanges) {
    DesktopDocument document;
    EXPECT_EQ(DocumentTitle(document), L"krfhost");
    document.Open(Grey(1), std::filesystem::path(L"C:\\pictures\\caf\u00e9.png"));
    EXPECT_EQ(DocumentTitle(document), L"caf\u00e9.png - krfhost");
    document.Replace(Grey(2));
    EXPECT_EQ(DocumentTitle(document), L"*caf\u00e9.png - krfhost");
}

} // namespace
