// The smooth job with --dialog, as krfhost runs it, with the real module: the dialog opens owned
// by the host's window with the values given, what is confirmed with OK is filtered with (and
// recorded, as a batch run with those values would filter and record), and a cancelled dialog
// writes nothing and says so. The job runs in this test's thread, so the dialog is driven from
// its own loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/tests/IdleScript.h"
#include "host/program/CommandLine.h"
#include "host/program/JobError.h"
#include "host/program/SmoothJob.h"
#include "host/program/tests/Fixtures.h"

namespace {

using dialogtest::Idle;

constexpr int radiusField = 1001;
constexpr int qualityPopup = 1005;

std::string FileText(const std::string& fileName) {
    std::ifstream in(std::filesystem::u8path(fileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SmoothWithDialog : public testing::Test {
protected:
    SmoothWithDialog() { WriteImage(TestPicture(24, 18, 3), folder.File("in.png")); }

    SmoothOptions Options(const std::string& output) const {
        SmoothOptions options;
        options.input = folder.File("in.png");
        options.output = folder.File(output);
        return options;
    }

    ScratchFolder folder;
    dialogtest::IdleScript script;
    std::ostringstream messages;
};

TEST_F(SmoothWithDialog, OkFiltersWithTheConfirmedValuesAsABatchRunWould) {
    SmoothOptions options = Options("dialog.png");
    options.dialog = true;
    options.radius = 2.0;
    options.mode = 1;
    options.record = folder.File("dialog.json");
    script.Then([](const Idle& idle) {
        EXPECT_EQ(dialogtest::ItemText(idle.dialog, radiusField), " 2.0")
            << "the dialog opens with the values given";
        EXPECT_NE(GetWindow(idle.dialog, GW_OWNER), nullptr) << "owned by the host's window";
        // The user replaces Radius 2.0 by 6 and confirms.
        dialogtest::FocusItem(idle.dialog, radiusField);
        dialogtest::ClearField(GetDlgItem(idle.dialog, radiusField));
        dialogtest::TypeText(GetDlgItem(idle.dialog, radiusField), "6");
    });
    script.Then([](const Idle& idle) { dialogtest::Click(GetDlgItem(idle.dialog, IDOK)); });
    RunSmoothJob(options, messages);
    EXPECT_TRUE(script.Finished());

    SmoothOptions batch = Options("batch.png");
    batch.radius = 6.0;
    batch.mode = 1;
    batch.record = folder.File("batch.json");
    RunSmoothJob(batch, messages);

    SmoothOptions given = Options("given.png");
    given.radius = 2.0;
    given.mode = 1;
    RunSmoothJob(given, messages);

    EXPECT_EQ(ReadImage(folder.File("dialog.png")), ReadImage(folder.File("batch.png")));
    EXPECT_NE(ReadImage(folder.File("dialog.png")), ReadImage(folder.File("given.png")))
        << "the confirmed Radius, not the one given, is filtered with";
    EXPECT_EQ(FileText(folder.File("dialog.json")), FileText(folder.File("batch.json")))
        << "recorded as the module's Finish wrote the confirmed values";
}

// The dialog stores 50.6 as its slider position 506 times 0.1 in single precision, which is not
// the value nearest to 50.6; the same text on the command line filters the same.
TEST_F(SmoothWithDialog, ATypedValueFiltersAsTheSameValueConfirmedInTheDialog) {
    WriteImage(TestPicture(64, 48, 3), folder.File("in.png")); // big enough to show it
    const auto optionsOf = [this](const std::string& output, bool dialog) {
        std::vector<std::string> words = {
            "smooth", folder.File("in.png"), folder.File(output), "--radius", "50.6", "--threshold",
            "50.6"};
        if (dialog) {
            words.push_back("--dialog");
        }
        return ParseCommandLine(words).smooth;
    };
    script.Then([](const Idle& idle) {
        EXPECT_EQ(dialogtest::ItemText(idle.dialog, radiusField), "50.6");
        // The user types the value again and confirms.
        dialogtest::FocusItem(idle.dialog, radiusField);
        dialogtest::ClearField(GetDlgItem(idle.dialog, radiusField));
        dialogtest::TypeText(GetDlgItem(idle.dialog, radiusField), "50.6");
    });
    script.Then([](const Idle& idle) { dialogtest::Click(GetDlgItem(idle.dialog, IDOK)); });
    RunSmoothJob(optionsOf("dialog.png", true), messages);
    EXPECT_TRUE(script.Finished());
    RunSmoothJob(optionsOf("batch.png", false), messages);

    SmoothOptions nearest = Options("nearest.png");
    nearest.radius = 50.6;
    nearest.threshold = 50.6;
    RunSmoothJob(nearest, messages);

    EXPECT_EQ(ReadImage(folder.File("batch.png")), ReadImage(folder.File("dialog.png")));
    EXPECT_NE(ReadImage(folder.File("nearest.png")), ReadImage(folder.File("dialog.png")))
        << "a control: the value nearest to 50.6 gives other pixels";
}

struct CancelCase {
    const char* name;
    void (*answer)(HWND dialog);
};

class CancelledDialog : public SmoothWithDialog, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledDialog, WritesNothingAndSaysCancelled) {
    SmoothOptions options = Options("out.png");
    options.dialog = true;
    options.record = folder.File("act.json");
    script.Then([](const Idle& idle) { GetParam().answer(idle.dialog); });
    try {
        RunSmoothJob(options, messages);
        ADD_FAILURE() << "a cancelled run must fail";
    } catch (const JobError& error) {
        EXPECT_STREQ(error.what(), "cancelled");
        EXPECT_EQ(error.Status(), ExitStatus::failed);
    }
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CancelledDialog,
    testing::Values(
        CancelCase{"CancelButton",
                   [](HWND dialog) { dialogtest::Click(GetDlgItem(dialog, IDCANCEL)); }},
        CancelCase{"CloseBox",
                   [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(SmoothWithDialog, AnActionOpensTheDialogWithItsValues) {
    SmoothOptions recording = Options("recorded.png");
    recording.radius = 7.0;
    recording.quality = 40;
    recording.record = folder.File("act.json");
    RunSmoothJob(recording, messages);

    SmoothOptions options = Options("out.png");
    options.dialog = true;
    options.action = folder.File("act.json");
    script.Then([](const Idle& idle) {
        EXPECT_EQ(dialogtest::ItemText(idle.dialog, radiusField), " 7.0");
        EXPECT_EQ(SendDlgItemMessageA(idle.dialog, qualityPopup, CB_GETCURSEL, 0, 0), 2) << "High";
        dialogtest::Click(GetDlgItem(idle.dialog, IDOK));
    });
    RunSmoothJob(options, messages);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(ReadImage(folder.File("out.png")), ReadImage(folder.File("recorded.png")));
}

TEST_F(SmoothWithDialog, ABatchRunNeverShowsTheDialog) {
    SmoothOptions options = Options("out.png");
    options.radius = 2.0;
    RunSmoothJob(options, messages); // a dialog would wait for a script step that never comes
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder.File("out.png"))));
}

} // namespace
