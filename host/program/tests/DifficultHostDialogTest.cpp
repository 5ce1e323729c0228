// The smooth job with --dialog against a difficult host, with the real module: buffers laid out
// otherwise show and filter the same, a failing display call and a failing first request leave
// the dialog going on (the module ignores the display's answer; a failed fetch switches its
// preview off), and every allocation of the utility library failed in turn ends cleanly. The
// job runs in this test's thread, so the dialog is driven from its own loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/tests/IdleScript.h"
#include "host/program/CommandLine.h"
#include "host/program/DisplayDump.h"
#include "host/program/JobError.h"
#include "host/program/SmoothJob.h"
#include "host/program/tests/Fixtures.h"
#include "hostlib/PluginTestControl.h"

namespace {

using dialogtest::Idle;
using veltane::host::Image8;

constexpr int radiusField = 1001;
constexpr int previewControl = 95;

struct Picture {
    const char* name;
    int32_t channels;
};

class DifficultHostDialog : public testing::TestWithParam<Picture> {
protected:
    DifficultHostDialog() {
        WriteImage(TestPicture(40, 30, GetParam().channels, 9), folder.File("in.png"));
    }

    SmoothOptions Options(const std::string& name) const {
        SmoothOptions options;
        options.input = folder.File("in.png");
        options.output = folder.File(name + ".png");
        options.displayDump = folder.File(name);
        options.dialog = true;
        options.radius = 4.0;
        return options;
    }

    // Shows the preview, lets it finish, and confirms.
    void RunConfirmed(const SmoothOptions& options) {
        dialogtest::IdleScript script;
        script.Then(
            [](const Idle& idle) { UpdateWindow(GetDlgItem(idle.dialog, previewControl)); });
        script.Then([](const Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControl));
            dialogtest::Click(GetDlgItem(idle.dialog, IDOK));
        });
        RunSmoothJob(options, messages);
        EXPECT_TRUE(script.Finished());
    }

    int32_t Displays(const std::string& name) const {
        std::stringstream list(ReadBytes(folder.File(name) + "/display.tsv"));
        int32_t lines = 0;
        for (std::string line; std::getline(list, line);) {
            ++lines;
        }
        return lines - 1;
    }

    std::string Picture(const std::string& name, int32_t call) const {
        return ReadBytes(folder.File(name) + "/" + DisplayDump::PictureName(call));
    }

    ScratchFolder folder;
    std::ostringstream messages;
};

TEST_P(DifficultHostDialog, BuffersLaidOutOtherwiseShowAndFilterTheSame) {
    RunConfirmed(Options("plain"));
    ASSERT_GE(Displays("plain"), 2);
    const std::pair<int32_t, int32_t> shapes[] = {{5, 3}, {4096, 0}, {0, 63}};
    for (const auto& [padding, misalign] : shapes) {
        const std::string name = "shaped" + std::to_string(padding);
        SmoothOptions options = Options(name);
        options.difficult.rowPadding = padding;
        options.difficult.misalign = misalign;
        RunConfirmed(options);
        EXPECT_EQ(ReadBytes(folder.File(name + ".png")), ReadBytes(folder.File("plain.png")))
            << name;
        ASSERT_GE(Displays(name), 2) << name;
        EXPECT_EQ(Picture(name, 1), Picture("plain", 1)) << name << ": the unfiltered view";
        EXPECT_EQ(Picture(name, Displays(name)), Picture("plain", Displays("plain")))
            << name << ": the smoothed view";
    }
}

// With a mask the preview's filter request gets the mask too, and blends through it by its
// own row stride.
TEST_P(DifficultHostDialog, AMaskLaidOutOtherwiseBlendsThePreviewTheSame) {
    Image8 mask = MaskImage(40, 30, 4, 6, 25, 33, 255);
    for (int32_t y = 4; y < 25; ++y) {
        for (int32_t x = 6; x < 33; ++x) {
            const uint8_t grades[] = {255, 128, 1, 0, 200, 77};
            mask.pixels[size_t(y) * 40 + size_t(x)] = grades[(x + 2 * y) % 6];
        }
    }
    WriteImage(mask, folder.File("mask.png"));
    SmoothOptions plain = Options("plain");
    plain.mask = folder.File("mask.png");
    RunConfirmed(plain);
    SmoothOptions shaped = Options("shaped");
    shaped.mask = folder.File("mask.png");
    shaped.difficult.rowPadding = 9;
    shaped.difficult.misalign = 1;
    RunConfirmed(shaped);
    EXPECT_EQ(ReadBytes(folder.File("shaped.png")), ReadBytes(folder.File("plain.png")));
    ASSERT_GE(Displays("shaped"), 2);
    EXPECT_EQ(Picture("shaped", Displays("shaped")), Picture("plain", Displays("plain")));
    EXPECT_NE(Picture("shaped", Displays("shaped")), Picture("shaped", 1))
        << "the smoothed view differs from the unfiltered one";
}

TEST_P(DifficultHostDialog, AFailingDisplayCallLeavesThePreviewAndTheDialogGoingOn) {
    RunConfirmed(Options("plain"));
    SmoothOptions options = Options("failing");
    options.difficult.failDisplay = 1;
    RunConfirmed(options);
    EXPECT_EQ(ReadBytes(folder.File("failing.png")), ReadBytes(folder.File("plain.png")));
    ASSERT_GE(Displays("failing"), 2) << "the module displays on after the failed call";
    EXPECT_EQ(Picture("failing", Displays("failing")), Picture("plain", Displays("plain")));
}

// The first request is the preview's: it fails, the preview is off, and the run's own requests
// after it filter as ever.
TEST_P(DifficultHostDialog, AFailedFirstRequestSwitchesThePreviewOffAndTheRunGoesOn) {
    RunConfirmed(Options("plain"));
    SmoothOptions options = Options("failing");
    options.difficult.failAdvanceState = RequestFault{1, -1};
    options.difficult.serveLog = folder.File("served.tsv");
    RunConfirmed(options);
    EXPECT_EQ(ReadBytes(folder.File("failing.png")), ReadBytes(folder.File("plain.png")));
    EXPECT_EQ(Displays("failing"), 0) << "nothing fetched, nothing shown";
    std::stringstream log(ReadBytes(folder.File("served.tsv")));
    std::vector<std::string> results;
    std::string line;
    std::getline(log, line);
    while (std::getline(log, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) {
            fields.push_back(field);
        }
        ASSERT_EQ(fields.size(), 14u) << line;
        if (fields[0] != "start" && fields[0] != "continue") {
            results.push_back(fields[7]);
        }
    }
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results[0], "-1");
    for (size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i], "0") << "request " << i + 1;
    }
}

// Each allocation of the utility library failed in turn, from the first up to the first run
// that needs no more: the dialog may not show or show without its preview, but every run ends
// with a result the message names or with the plain run's pixels, and leaves no block behind.
TEST_P(DifficultHostDialog, EachAllocationOfTheUtilityLibraryFailedInTurn) {
    RunConfirmed(Options("plain"));
    int32_t pointers = 0;
    int32_t handles = 0;
    PluginTestLiveBlocks(&pointers, &handles);
    for (int32_t allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        ASSERT_LT(allowed, 400) << "the run keeps allocating";
        SmoothOptions options = Options("out");
        options.displayDump.reset();
        options.difficult.failAllocationsAfter = allowed;
        dialogtest::IdleScript script;
        // The preview is shown and left to finish, then the dialog confirmed; a message box
        // on the way is acknowledged as a user would.
        for (const bool confirm : {false, true}) {
            script.Until([confirm](const Idle& idle) {
                if (GetDlgItem(idle.dialog, radiusField) == nullptr) {
                    dialogtest::PressKey(idle.dialog, VK_RETURN);
                    return false;
                }
                UpdateWindow(GetDlgItem(idle.dialog, previewControl));
                if (confirm) {
                    dialogtest::Click(GetDlgItem(idle.dialog, IDOK));
                }
                return true;
            });
        }
        int32_t attempts = 0;
        int32_t failures = 0;
        PluginTestAllocationCounts(&attempts, &failures);
        try {
            RunSmoothJob(options, messages);
            // What the dialog showed or not, OK filtered with the values given.
            EXPECT_EQ(ReadBytes(folder.File("out.png")), ReadBytes(folder.File("plain.png")));
        } catch (const JobError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("step failed: "), std::string::npos) << message;
            EXPECT_NE(message.find("the utility library refused"), std::string::npos) << message;
            EXPECT_NE(message.find("--fail-allocations-after " + std::to_string(allowed)),
                      std::string::npos)
                << message;
            EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.png"));
        }
        int32_t pointersAfter = 0;
        int32_t handlesAfter = 0;
        PluginTestLiveBlocks(&pointersAfter, &handlesAfter);
        EXPECT_EQ(pointersAfter, pointers) << "fixed blocks left behind";
        EXPECT_EQ(handlesAfter, handles) << "handles left behind";
        int32_t attemptsAfter = 0;
        int32_t failuresAfter = 0;
        PluginTestAllocationCounts(&attemptsAfter, &failuresAfter);
        if (failuresAfter == failures) {
            EXPECT_TRUE(script.Finished()) << "the dialog was shown and confirmed";
            EXPECT_GT(allowed, 0) << "the run allocates something";
            break;
        }
        std::filesystem::remove(folder.Path() / "out.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, DifficultHostDialog,
                         testing::Values(Picture{"rgb", 3}, Picture{"grey", 1},
                                         Picture{"rgbWithAlpha", 4}),
                         [](const testing::TestParamInfo<Picture>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
