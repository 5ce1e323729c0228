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

namespace {

// The only module built beside the programs is the first on the shelf.
constexpr UINT filterCommand = commandFirstFilter + 0;

using veltane::host::Image8;

Image8 Shown(const DesktopDriver& driver) {
    return driver.Document().Image();
}

bool SameImage(const Image8& a, const Image8& b) {
    return a == b;
}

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
        const std::string output = folder_.File("batch-" + std::to_string(batchRuns_++) + ".png");
        std::vector<std::string> arguments = {"smooth", input, output};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const HostOutcome outcome = RunKrfhost(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        return ReadImage(output);
    }

    // Filter > Blur > Veltane..., confirming its dialog.
    static void FilterWithDialogOk(DesktopDriver& driver) {
        driver.CommandAndSettle(filterCommand);
    }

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
    EXPECT_FALSE(SameImage(filtered, original));
    EXPECT_EQ(driver.Title(), L"*picture.png - krfhost");
    EXPECT_EQ(driver.Status(0), L"40 x 28, RGB");
    EXPECT_EQ(driver.Status(3), L"Veltane done");

    driver.PressKeys({'Z'}, true);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), original));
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
    ASSERT_EQ(driver.Document().Selection(), (AreaRect{3, 5, 18, 25}));

    FilterWithDialogOk(driver);
    EXPECT_TRUE(SameImage(Shown(driver), Batch(input, {"--rect", "3,5,18,25"})));

    // Deselect and Select All both filter the whole image again.
    driver.CommandAndSettle(commandDeselect);
    EXPECT_FALSE(driver.Document().Selection().has_value());
    driver.CommandAndSettle(commandSelectAll);
    EXPECT_EQ(driver.Document().FilterArea(), (AreaRect{0, 0, 28, 40}));
}

TEST_F(DesktopWindow, TheRepeatShortcutReplaysTheLastRun) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
    FilterWithDialogOk(driver);
    const std::string once = folder_.File("once.png");
    WriteImage(Shown(driver), once);

    driver.PressKeys({'F'}, true);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), Batch(once)));
    EXPECT_TRUE(driver.Document().CanUndo());
    driver.CommandAndSettle(commandUndo);
    EXPECT_TRUE(SameImage(Shown(driver), ReadImage(once)));
}

// The module has no abort callback: the host answers its next advance-state request with the
// cancel code, and the image stays as it was.
TEST_F(DesktopWindow, EscapeOrTheCancelButtonStopTheRun) {
    const std::string input = Picture("picture.png", 4);
    struct Case {
        const char* how;
        std::function<void(HWND)> cancel;
    };
    const Case cases[] = {
        {"Escape",
         [](HWND) {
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
             GetWindowRect(button, &rect);
             DesktopDriver::ClickAt(
                 POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        DesktopDriver driver(GuiOptions{input, std::nullopt, std::nullopt});
        const Image8 original = Shown(driver);
        driver.OnActivation(progressWindowClass, c.cancel);
        driver.CommandAndSettle(filterCommand);
        EXPECT_TRUE(SameImage(Shown(driver), original));
        EXPECT_FALSE(driver.Document().IsModified());
        EXPECT_FALSE(driver.Document().CanUndo());
        EXPECT_EQ(driver.Status(3), L"Cancelled: the image is unchanged");
    }
}

// The first use sets memory aside for the dialog's preview, so it runs; the replay gets only a
// quarter of the one byte offered and fails.
TEST_F(DesktopWindow, AModuleErrorIsShownWithItsNameAndKeepsTheImage) {
    const std::string input = Picture("picture.png");
    DesktopDriver driver(GuiOptions{input, std::nullopt, 1});
    FilterWithDialogOk(driver);
    const Image8 filtered = Shown(driver);
    driver.PressKeys({'F'}, true);
    const HWND box = driver.WaitForDialog();
    ASSERT_NE(box, nullptr);
    const std::wstring text = DesktopDriver::DialogText(box);
    EXPECT_NE(text.find(L"Veltane... failed in its continue step: out of memory (-108)."),
              std::wstring::npos)
        << Utf8FromWide(text);
    EXPECT_NE(text.find(L"The image is unchanged"), std::wstring::npos) << Utf8FromWide(text);
    DesktopDriver::Answer(box, IDOK);
    driver.Settle();
    EXPECT_TRUE(SameImage(Shown(driver), filtered));
    EXPECT_EQ(driver.Status(3), L"Failed: the image is unchanged");
    driver.CommandAndSettle(commandUndo);
    EXPECT_FALSE(driver.Document().CanUndo()) << "the failed run left nothing to undo";
}

} // namespace
