// The desktop program driven through its window: menu commands, keys and mouse through
// SendInput, and the system's dialogs answered from the test's thread.
#include <gtest/gtest.h>

#include "host/desktop/DesktopCommands.h"
#include "host/desktop/ProgressWindow.h"
#include "host/desktop/tests/DesktopDriver.h"
#include "host/program/ImageMapping.h"
#include "host/program/TextEncoding.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"
#include "ui/DialogItems.h"

namespace {

// The only module built beside the programs is the first on the shelf.
constexpr UINT filterCommand = commandFirstFilter + 0;

using veltane::host::Image8;

// Returns a copy, so an image taken before a run keeps its pixels while the document moves on to
// other ones.
Image8 Shown(const DesktopDriver& driver) {
    return driver.Document().Image();
}

// Reduces the comparison to a bool: a failed EXPECT_TRUE then reports only false, where EXPECT_EQ
// on two images would print their contents.
bool SameImage(const Image8& a, const Image8& b) {
    return a == b;
}

// Most tests here take the batch command as the reference: the same picture goes through the
// window and through Batch, and the results must match byte for byte. GoogleTest builds a new
// fixture for each test, so the folder and the run counter start afresh every time.
class DesktopWindow : public ::testing::Test {
protected:
    // A small picture with an edge, a ramp and noise, written as PNG.
    std::string Picture(const std::string& name, int32_t channels = 3) {
        const std::string file = folder_.File(name);
        WriteImage(TestPicture(40, 28, channels), file);
        return file;
    }

    // What the batch command makes of the file with these options.
    Image8 Batch(const std::string& input, std::vector<std::string> options = {}) {
        // The counter gives each run in a test its own output, batch-0.png, then batch-1.png, so a
        // later run that writes nothing cannot be mistaken for a success by reading the earlier
        // result.
        const std::string output = folder_.File("batch-" + std::to_string(batchRuns_++) + ".png");
        std::vector<std::string> arguments = {"smooth", input, output};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const HostOutcome outcome = RunKrfhost(arguments);
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns an image. After a failed run the code therefore still
        // goes on to read the output.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return ReadImage(output);
    }

    // Filter > Blur > Veltane..., its dialog's Radius set when asked, and OK.
    static void FilterWithDialogOk(DesktopDriver& driver, const wchar_t* radius = nullptr) {
        driver.Command(filterCommand);
        const HWND dialog = driver.WaitForDialog();
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(dialog, nullptr);
        // Without a radius the dialog's initial values stand, and callers compare the result with
        // a batch run given no options.
        if (radius == nullptr) {
            DesktopDriver::Answer(dialog, IDOK);
        } else {
            // Typed as a person types it (the dialog takes only edits that the user made), over
            // the field's selected text, then Enter for the default button.
            SendMessageW(dialog, WM_NEXTDLGCTL,
                         reinterpret_cast<WPARAM>(GetDlgItem(dialog, radiusFieldItem)), TRUE);
            driver.TypeText(radius, dialog);
            driver.PressKeys({VK_RETURN}, false, dialog);
        }
        // Callers read the document as soon as this returns, so settling has to come last.
        driver.Settle();
    }

    // Picture and Batch both write here, so a test's own file names must stay clear of the batch-
    // prefix.
    ScratchFolder folder_;
    int batchRuns_ = 0;
};

TEST_F(DesktopWindow, FilterGivesTheBatchResultAndUndoRedoWalkIt) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    ASSERT_TRUE(driver.Document().HasImage());
    const Image8 original = Shown(driver);
    EXPECT_EQ(driver.Title(), L"picture.png - krfhost");

    FilterWithDialogOk(driver);
    const Image8 filtered = Shown(driver);
    EXPECT_TRUE(SameImage(filtered, Batch(input)));
    // Without this check, a filter that did nothing in either program would still pass the
    // comparison with the batch result.
    EXPECT_FALSE(SameImage(filtered, original));
    EXPECT_EQ(driver.Title(), L"*picture.png - krfhost");
    EXPECT_EQ(driver.Status(0), L"40 x 28, RGB");
    EXPECT_EQ(driver.Status(3), L"Veltane done");

    driver.PressKeys({'Z'}, true);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), original));
    // The star follows the position in the undo history: going back to the loaded image removes
    // it, and redoing the run brings it back.
    EXPECT_EQ(driver.Title(), L"picture.png - krfhost");
    driver.PressKeys({'Y'}, true);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), filtered));
    EXPECT_EQ(driver.Title(), L"*picture.png - krfhost");
}

TEST_F(DesktopWindow, ADraggedSelectionLimitsTheFilter) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    driver.DragOverPixels(5, 3, 24, 17);
    driver.Settle();
    // The drag is given as x, y pairs and includes its last pixel. The rectangle runs top, left,
    // bottom, right and excludes its end, so (5, 3) to (24, 17) becomes 3, 5, 17 + 1 = 18, 24 + 1
    // = 25.
    ASSERT_EQ(driver.Document().Selection(), (AreaRect{3, 5, 18, 25}));

    FilterWithDialogOk(driver);
    EXPECT_TRUE(SameImage(Shown(driver), Batch(input, {"--rect", "3,5,18,25"})));

    // Deselect and Select All both filter the whole image again.
    driver.CommandAndSettle(commandDeselect);
    EXPECT_FALSE(driver.Document().Selection().has_value());
    driver.CommandAndSettle(commandSelectAll);
    // The whole 40 x 28 picture, with the height before the width as in the selection above.
    EXPECT_EQ(driver.Document().FilterArea(), (AreaRect{0, 0, 28, 40}));
}

TEST_F(DesktopWindow, TheRepeatShortcutReplaysTheLastRun) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    FilterWithDialogOk(driver, L"7.5");
    EXPECT_TRUE(SameImage(Shown(driver), Batch(input, {"--radius", "7.5"})));
    // Stored as PNG, which loses nothing, so the batch run below starts from exactly the pixels
    // that the replay starts from.
    const std::string once = folder_.File("once.png");
    WriteImage(Shown(driver), once);

    driver.PressKeys({'F'}, true);
    driver.Settle();
    // The expected image has been filtered twice at 7.5. A replay with the dialog's initial
    // radius, or one that started from the original picture, would not match it.
    EXPECT_TRUE(SameImage(Shown(driver), Batch(once, {"--radius", "7.5"})));
    EXPECT_TRUE(driver.Document().CanUndo());
    driver.CommandAndSettle(commandUndo);
    // One undo takes back the replay alone and leaves the first run in place.
    EXPECT_TRUE(SameImage(Shown(driver), ReadImage(once)));
}

// The module has no abort callback: the host answers its next advance-state request with the
// cancel code, and the image stays as it was.
TEST_F(DesktopWindow, EscapeOrTheCancelButtonStopTheRun) {
    const std::string input = Picture("picture.png", 4);
    struct Case {
        const char* how;
        // Called with the progress window once that window becomes active. The Escape case ignores
        // the handle, because SendInput delivers keys to whichever window has the keyboard focus.
        std::function<void(HWND)> cancel;
    };
    const Case cases[] = {
        {"Escape",
         [](HWND) {
             // Press and release go out in one call. Without the release, the system would go on
             // treating Escape as held down in whatever runs next.
             INPUT keys[2] = {};
             keys[0].type = keys[1].type = INPUT_KEYBOARD;
             keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
             keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
             SendInput(2, keys, sizeof(INPUT));
         }},
        {"Cancel button",
         [](HWND progress) {
             const HWND button = GetDlgItem(progress, IDCANCEL);
             RECT rect{};
             // The rectangle is in screen coordinates, so its middle can be handed to ClickAt
             // without conversion.
             GetWindowRect(button, &rect);
             DesktopDriver::ClickAt(
                 POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case gets a program of its own, so an undo entry or a status text left by one way
        // of cancelling cannot affect the check of the other.
        DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
        const Image8 original = Shown(driver);
        // Must be set before the filter starts, since the progress window appears during the run
        // that the next call triggers.
        driver.OnActivation(progressWindowClass, c.cancel);
        FilterWithDialogOk(driver);
        EXPECT_TRUE(SameImage(Shown(driver), original));
        EXPECT_FALSE(driver.Document().IsModified());
        EXPECT_FALSE(driver.Document().CanUndo());
        EXPECT_EQ(driver.Status(3), L"Cancelled: the image is unchanged");
    }
}

// The first use sets memory aside for the dialog's preview, so it runs; the replay gets only a
// quarter of the one byte offered and fails.
// While the module works the window is disabled and refuses every command: a second filter
// run, an undo or an exit posted in the middle of the run do nothing.
TEST_F(DesktopWindow, NothingStartsWhileAFilterRuns) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    const Image8 original = Shown(driver);
    // Starts as true so that the test fails if the progress window never activates and the
    // callback is never called.
    bool enabledDuringRun = true;
    driver.OnActivation(progressWindowClass, [&](HWND) {
        enabledDuringRun = IsWindowEnabled(driver.Main()) != FALSE;
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (const UINT command : {filterCommand, UINT(commandUndo), UINT(commandExit)}) {
            // Posting only queues the command and returns at once. Sending it would make the
            // callback wait until the window had handled it.
            PostMessageW(driver.Main(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
        }
    });
    FilterWithDialogOk(driver);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(IsWindowEnabled(driver.Main()));
    EXPECT_TRUE(driver.Running());
    // A second filter run or a processed undo would give other pixels than one batch run, and a
    // processed exit would already have failed the Running check.
    EXPECT_TRUE(SameImage(Shown(driver), Batch(input)));
    driver.CommandAndSettle(commandUndo);
    EXPECT_TRUE(SameImage(Shown(driver), original));
    EXPECT_FALSE(driver.Document().CanUndo()) << "one run, not two";
}

TEST_F(DesktopWindow, CancelInTheModulesDialogLeavesTheImage) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    const Image8 original = Shown(driver);
    driver.Command(filterCommand);
    const HWND dialog = driver.WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), driver.Main()) << "the host window owns the dialog";
    DesktopDriver::Answer(dialog, IDCANCEL);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), original));
    EXPECT_FALSE(driver.Document().IsModified());
    // The same text as after a cancel in the middle of a run: the user sees no difference between
    // the two.
    EXPECT_EQ(driver.Status(3), L"Cancelled: the image is unchanged");
    // Nothing ran to completion, so there is nothing to repeat.
    driver.PressKeys({'F'}, true);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), original));
}

TEST_F(DesktopWindow, TheModulesAboutBoxOpensAndAClickClosesIt) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    // Module commands count from a base in shelf order, so + 0 is the About item of the same
    // module that filterCommand runs.
    driver.Command(commandFirstModuleAbout + 0);
    const HWND about = driver.WaitForDialog();
    ASSERT_NE(about, nullptr);
    // Read before the click, which takes the box and its text away.
    const std::wstring text = DesktopDriver::DialogText(about);
    EXPECT_NE(text.find(L"Version 8.0"), std::wstring::npos) << Utf8FromWide(text);
    EXPECT_EQ(GetWindow(about, GW_OWNER), driver.Main());
    RECT box{};
    GetWindowRect(about, &box);
    driver.Click(about, POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
    // The box is closed by the program in answer to the click, so its handle is tested only after
    // settling.
    EXPECT_TRUE(driver.Settle());
    EXPECT_FALSE(IsWindow(about));
}

TEST_F(DesktopWindow, AModuleErrorIsShownWithItsNameAndKeepsTheImage) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, 1});
    // This run has to succeed: it gives Ctrl+F something to repeat, and its result is the image
    // that the failing replay must leave alone.
    FilterWithDialogOk(driver);
    const Image8 filtered = Shown(driver);
    driver.PressKeys({'F'}, true);
    const HWND box = driver.WaitForDialog();
    ASSERT_NE(box, nullptr);
    const std::wstring text = DesktopDriver::DialogText(box);
    EXPECT_NE(text.find(L"Veltane... failed in its continue step: out of memory (-108)."),
              std::wstring::npos)
        << Utf8FromWide(text);
    // The message is checked in separate pieces, so the wording and line breaks between them may
    // change without failing the test.
    EXPECT_NE(text.find(L"The image is unchanged"), std::wstring::npos) << Utf8FromWide(text);
    DesktopDriver::Answer(box, IDOK);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), filtered));
    EXPECT_EQ(driver.Status(3), L"Failed: the image is unchanged");
    driver.CommandAndSettle(commandUndo);
    EXPECT_FALSE(driver.Document().CanUndo()) << "the failed run left nothing to undo";
}

TEST_F(DesktopWindow, OpenReadsTheChosenFileAndAnUnreadableOneKeepsTheImage) {
    const std::string first = Picture("first.png");
    const std::string second = folder_.File("second.png");
    // Size and channel count both differ from the first picture, so the status text 20 x 10, Grey
    // can come only from the newly opened file.
    WriteImage(TestPicture(20, 10, 1, 7), second);
    const std::string broken = folder_.File("broken.png");
    // The eight bytes of the PNG signature followed by plain text: the name and the first bytes
    // say PNG, but there is no image to decode.
    WriteBytes(broken, "\x89PNG\r\n\x1a\n this is no picture");
    DesktopDriver driver(GuiOptions{first, std::nullopt, std::nullopt});

    driver.Command(commandOpen);
    const HWND open = driver.WaitForDialog();
    ASSERT_NE(open, nullptr);
    DesktopDriver::ChooseFile(open, WideFromUtf8(second));
    driver.Settle();
    EXPECT_EQ(Shown(driver), ReadImage(second));
    EXPECT_EQ(driver.Title(), L"second.png - krfhost");
    EXPECT_EQ(driver.Status(0), L"20 x 10, Grey");

    driver.Command(commandOpen);
    const HWND again = driver.WaitForDialog();
    ASSERT_NE(again, nullptr);
    DesktopDriver::ChooseFile(again, WideFromUtf8(broken));
    // The file dialog accepts the name because the file exists; the failure shows only when the
    // program reads it, in a second dialog.
    const HWND box = driver.WaitForDialog();
    ASSERT_NE(box, nullptr);
    const std::wstring text = DesktopDriver::DialogText(box);
    EXPECT_NE(text.find(L"broken.png"), std::wstring::npos) << Utf8FromWide(text);
    EXPECT_NE(text.find(L"The current image stays open."), std::wstring::npos)
        << Utf8FromWide(text);
    DesktopDriver::Answer(box, IDOK);
    driver.Settle();
    // The image that stays is the one opened last with success, not the one the program started
    // with.
    EXPECT_EQ(Shown(driver), ReadImage(second));
    EXPECT_EQ(driver.Title(), L"second.png - krfhost");
}

// Every format the host writes, from an image with alpha: read back, each holds the filtered
// image; JPEG says first that it drops the alpha, and holds an opaque, close likeness.
TEST_F(DesktopWindow, SaveAsWritesEachFormatAndClearsTheUnsavedMark) {
    const std::string input = Picture("picture.png", 4);
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    FilterWithDialogOk(driver);
    const Image8 filtered = Shown(driver);
    // The rest depends on alpha being present: without a fourth plane there would be no
    // transparency to drop, and the JPEG note awaited below would have no cause.
    ASSERT_EQ(filtered.planes, 4);

    struct Case {
        const char* name;
        // True for formats that give back every byte. False stands for JPEG, which brings the
        // extra note and is compared within a tolerance.
        bool exact;
    };
    // All four saves come from one open document, so each later comparison also shows that the
    // saves before it left the image as it was.
    for (const Case& c : {Case{"out.png", true}, Case{"out.bmp", true}, Case{"out.tga", true},
                          Case{"out.jpg", false}}) {
        SCOPED_TRACE(c.name);
        const std::string file = folder_.File(c.name);
        driver.Command(commandSaveAs);
        const HWND save = driver.WaitForDialog();
        ASSERT_NE(save, nullptr);
        DesktopDriver::ChooseFile(save, WideFromUtf8(file));
        if (!c.exact) {
            const HWND note = driver.WaitForDialog();
            ASSERT_NE(note, nullptr);
            EXPECT_NE(DesktopDriver::DialogText(note).find(L"JPEG keeps no transparency"),
                      std::wstring::npos);
            DesktopDriver::Answer(note, IDOK);
        }
        driver.Settle();
        EXPECT_FALSE(driver.Document().IsModified());
        EXPECT_EQ(driver.Title(), WideFromUtf8(c.name) + L" - krfhost");
        const Image8 saved = ReadImage(file);
        if (c.exact) {
            EXPECT_EQ(saved, filtered);
            continue;
        }
        // The loops below index both images with the same coordinates, so the sizes must be known
        // to agree first.
        ASSERT_EQ(saved.planes, 3);
        ASSERT_EQ(saved.width, filtered.width);
        ASSERT_EQ(saved.height, filtered.height);
        int32_t largest = 0;
        for (int32_t y = 0; y < saved.height; ++y) {
            for (int32_t x = 0; x < saved.width; ++x) {
                for (int32_t plane = 0; plane < 3; ++plane) {
                    // Keeps the largest difference in any colour value: 200 saved for 180 filtered
                    // counts as 20. The filtered image's fourth plane is left out, as the JPEG has
                    // none.
                    largest = std::max(largest, std::abs(int32_t(saved.At(x, y, plane)) -
                                                         int32_t(filtered.At(x, y, plane))));
                }
            }
        }
        EXPECT_LE(largest, 48) << "a JPEG of the filtered image";
    }
}

TEST_F(DesktopWindow, UnsavedChangesAreAskedAboutBeforeTheyAreDropped) {
    const std::string input = Picture("picture.png");
    // Held by pointer so that the driver can be destroyed in the middle of the test, before the
    // saved file is read.
    auto driver = std::make_unique<DesktopDriver>(GuiOptions{input, std::nullopt, std::nullopt});
    FilterWithDialogOk(*driver);
    const Image8 filtered = Shown(*driver);

    // Open, then Cancel at the question: nothing changes and no file dialog opens.
    driver->Command(commandOpen);
    const HWND question = driver->WaitForDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(DesktopDriver::DialogText(question), L"Save the changes to picture.png?");
    DesktopDriver::Answer(question, IDCANCEL);
    driver->Settle();
    EXPECT_EQ(Shown(*driver), filtered);
    EXPECT_TRUE(driver->Document().IsModified());

    // Exit, then Cancel: the program goes on.
    driver->Command(commandExit);
    const HWND onExit = driver->WaitForDialog();
    ASSERT_NE(onExit, nullptr);
    DesktopDriver::Answer(onExit, IDCANCEL);
    driver->Settle();
    EXPECT_TRUE(driver->Running());

    // Exit, then Yes: Save overwrites the file it came from, then the program ends.
    driver->Command(commandExit);
    const HWND saveFirst = driver->WaitForDialog();
    ASSERT_NE(saveFirst, nullptr);
    DesktopDriver::Answer(saveFirst, IDYES);
    // Yes both saves and ends the program, so the driver is destroyed here instead of settled, and
    // the file is read afterwards.
    driver.reset();
    // The picture came from a PNG, so the overwritten file must give back the filtered pixels
    // exactly.
    EXPECT_EQ(ReadImage(input), filtered);
}

TEST_F(DesktopWindow, ViewCommandsAndTheirKeysZoom) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    const Zoom fit = driver.Mapping().zoom;
    EXPECT_GT(fit.Scale(), 1.0) << "a small picture is scaled up to fit";

    // Each step starts from the zoom that the one before left, so their order matters. The text is
    // null for the fit, whose percentage depends on the window's size.
    struct Step {
        std::function<void()> act;
        Zoom zoom;
        const wchar_t* shown;
    };
    const Step steps[] = {
        {[&] { driver.PressKeys({'1'}, true); }, {1, 1}, L"100%"},
        {[&] { driver.PressKeys({VK_OEM_PLUS}, true); }, {2, 1}, L"200%"},
        {[&] { driver.Command(commandZoomIn); }, {3, 1}, L"300%"},
        {[&] {
             // Three steps down from 300%: to 200%, to 100%, then to 2/3, shown rounded to a tenth
             // of a percent.
             driver.PressKeys({VK_OEM_MINUS, VK_OEM_MINUS, VK_OEM_MINUS}, true);
         },
         {2, 3},
         L"66.7%"},
        {[&] { driver.PressKeys({'0'}, true); }, fit, nullptr},
    };
    for (const Step& step : steps) {
        step.act();
        driver.Settle();
        EXPECT_EQ(driver.Mapping().zoom, step.zoom) << Utf8FromWide(driver.Status(1));
        if (step.shown != nullptr) {
            EXPECT_EQ(driver.Status(1), step.shown);
        }
    }
}

// The main window's scroll bar controls that show, and whether each that shows can scroll.
struct ShownBars {
    bool horizontal = false;
    bool vertical = false;
    // Starts true and is only ever narrowed, so a window that shows no bars passes the check.
    bool scrollable = true;
};

ShownBars ShownScrollBars(HWND main) {
    ShownBars shown;
    // Giving the previous bar as the starting point continues the search behind it; the loop ends
    // when no further child of that class is found.
    for (HWND bar = FindWindowExW(main, nullptr, L"ScrollBar", nullptr); bar != nullptr;
         bar = FindWindowExW(main, bar, L"ScrollBar", nullptr)) {
        // A bar that is not needed may still exist as a hidden child window, so finding one does
        // not mean that it shows.
        if (!IsWindowVisible(bar)) {
            continue;
        }
        // Only the vertical style has a bit of its own. The horizontal style is zero, so it is
        // recognised by the missing bit.
        const bool vertical = (GetWindowLongW(bar, GWL_STYLE) & SBS_VERT) != 0;
        (vertical ? shown.vertical : shown.horizontal) = true;
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        GetScrollInfo(bar, SB_CTL, &info);
        // A bar can move only if its range holds more units than one page: 0 to 1599 with a page
        // of 800 scrolls, with a page of 1600 it does not. One bar that fails makes the result
        // false for good.
        shown.scrollable =
            shown.scrollable && IsWindowEnabled(bar) && info.nMax - info.nMin + 1 > int(info.nPage);
    }
    return shown;
}

TEST_F(DesktopWindow, ScrollBarsShowOnlyWhenTheViewCanScroll) {
    struct Case {
        const char* name;
        int32_t width;
        int32_t height;
        UINT command;
        bool horizontal;
        bool vertical;
    };
    // The expectations rest on a view smaller than 1600 x 1200 but tall enough for 60 rows and a
    // horizontal bar. The wide image shows that each direction is decided separately.
    const Case cases[] = {
        {"a large image at Fit in Window", 1600, 1200, commandFitInWindow, false, false},
        {"a large image at Actual Size", 1600, 1200, commandActualSize, true, true},
        {"a wide image at Actual Size", 1600, 60, commandActualSize, true, false},
        {"a small image at Actual Size", 40, 28, commandActualSize, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases share a size and so a file name. The driver lives inside the loop
        // body, so the earlier program is gone before the file is written again.
        const std::string input =
            folder_.File(std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
        WriteImage(TestPicture(c.width, c.height, 3), input);
        DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
        ASSERT_TRUE(driver.Document().HasImage());
        driver.CommandAndSettle(c.command);
        const ShownBars shown = ShownScrollBars(driver.Main());
        EXPECT_EQ(shown.horizontal, c.horizontal);
        EXPECT_EQ(shown.vertical, c.vertical);
        EXPECT_TRUE(shown.scrollable) << "a bar shows that cannot scroll";
    }
}

TEST_F(DesktopWindow, TheHostsAboutBoxNamesTheModulesFound) {
    DesktopDriver driver(GuiOptions{});
    EXPECT_FALSE(driver.Document().HasImage());
    // With no file open the title is the program's name alone, with neither a file name nor a
    // dash.
    EXPECT_EQ(driver.Title(), L"krfhost");
    driver.Command(commandAboutHost);
    const HWND about = driver.WaitForDialog();
    ASSERT_NE(about, nullptr);
    const std::wstring text = DesktopDriver::DialogText(about);
    // The count confirms what filterCommand relies on: one module beside the programs, and so the
    // first.
    EXPECT_NE(text.find(L"1 found"), std::wstring::npos) << Utf8FromWide(text);
    DesktopDriver::Answer(about, IDOK);
    EXPECT_TRUE(driver.Settle());
}

} // namespace
