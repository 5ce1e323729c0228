// --display-dump on a run with the dialog: every display of the preview lands in the folder, each
// centred in the preview area as the list says, the first the unfiltered image and the last the
// smoothed one for the value typed into the dialog. Input that arrives while the preview works
// stops an update and starts it again, so how many displays there are depends on when input
// came; what they show does not.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/tests/IdleScript.h"
#include "host/program/CommandLine.h"
#include "host/program/DisplayDump.h"
#include "host/program/SmoothJob.h"
#include "host/program/TextEncoding.h"
#include "host/program/tests/Fixtures.h"

namespace {

using dialogtest::Idle;
using veltane::host::Image8;

constexpr int radiusField = 1001;
constexpr int previewControl = 95;
// A bound on waiting for the preview, well inside the limit of a test, so that a preview that
// never comes fails with what was shown instead of the run being killed.
constexpr ULONGLONG previewPatience = 30000;

std::vector<std::string> Lines(const std::string& fileName) {
    std::ifstream in(std::filesystem::u8path(fileName), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct Arrival {
    const char* name;
    // Input already waits when the first update starts: it is given up before its filter.
    bool inputAtFirstUpdate;
};

class DisplayDumpRun : public testing::TestWithParam<Arrival> {
protected:
    DisplayDumpRun() { WriteImage(TestPicture(24, 18, 3), folder.File("in.png")); }

    SmoothOptions Options(const std::string& output) const {
        SmoothOptions options;
        options.input = folder.File("in.png");
        options.output = folder.File(output);
        return options;
    }

    std::string Shown() const { return folder.File("shown"); }
    int32_t Displays() const { return int32_t(Lines(Shown() + "/display.tsv").size()) - 1; }
    Image8 Display(int32_t call) const {
        return ReadImage(Shown() + "/" + DisplayDump::PictureName(call));
    }

    // What each display showed, by the names given to the images it may be.
    std::string Seen(const std::vector<std::pair<std::string, Image8>>& known) const {
        std::string seen;
        for (int32_t call = 1; call <= Displays(); ++call) {
            const Image8 shown = Display(call);
            std::string name = "other";
            for (const auto& [knownName, image] : known) {
                if (shown == image) {
                    name = knownName;
                }
            }
            seen += (call > 1 ? ", " : "") + name;
        }
        return seen.empty() ? "nothing" : seen;
    }

    ScratchFolder folder;
    std::ostringstream messages;
};

TEST_P(DisplayDumpRun, HoldsEveryDisplayOfTheDialogsPreview) {
    // The whole image is the filter area and fits the preview, so a smoothed view is the image a
    // run with the same values writes.
    SmoothOptions opening = Options("opening.png");
    RunSmoothJob(opening, messages);
    SmoothOptions typed = Options("typed.png");
    typed.radius = 6.0;
    RunSmoothJob(typed, messages);
    const std::vector<std::pair<std::string, Image8>> known = {
        {"source", ReadImage(folder.File("in.png"))},
        {"opening values", ReadImage(folder.File("opening.png"))},
        {"typed value", ReadImage(folder.File("typed.png"))}};
    ASSERT_NE(known[1].second, known[2].second) << "the typed value must show otherwise";
    ASSERT_NE(known[0].second, known[2].second);

    SmoothOptions options = Options("dialog.png");
    options.dialog = true;
    options.displayDump = Shown();
    dialogtest::IdleScript script;
    script.Then([](const Idle& idle) {
        if (GetParam().inputAtFirstUpdate) {
            PostMessageA(idle.dialog, WM_NULL, 0, 0);
        }
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
        dialogtest::FocusItem(idle.dialog, radiusField);
        dialogtest::ClearField(GetDlgItem(idle.dialog, radiusField));
        dialogtest::TypeText(GetDlgItem(idle.dialog, radiusField), "6");
    });
    // OK only once the preview shows the typed value, however many updates that took.
    const ULONGLONG deadline = GetTickCount64() + previewPatience;
    script.Until([&](const Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
        const int32_t displays = Displays();
        if (displays >= 1 && Display(displays) == known[2].second) {
            return true;
        }
        if (GetTickCount64() < deadline) {
            return false; // the dialog's timer brings the next idle moment
        }
        ADD_FAILURE() << "the preview never showed the typed value; shown: " << Seen(known);
        return true;
    });
    script.Then([](const Idle& idle) { dialogtest::Click(GetDlgItem(idle.dialog, IDOK)); });
    RunSmoothJob(options, messages);
    ASSERT_TRUE(script.Finished());

    const std::vector<std::string> lines = Lines(Shown() + "/display.tsv");
    ASSERT_GE(lines.size(), 3u) << "the source and a smoothed view at least";
    EXPECT_EQ(lines[0], "call\tx\ty\twidth\theight\tplanes");
    const int32_t calls = int32_t(lines.size()) - 1;
    std::set<std::string> listed = {"display.tsv"};
    for (int32_t call = 1; call <= calls; ++call) {
        // A 24 x 18 image in the 200 x 150 area: centred, one pixel inside the frame.
        EXPECT_EQ(lines[size_t(call)], std::to_string(call) + "\t89\t67\t24\t18\t3");
        listed.insert(DisplayDump::PictureName(call));
    }
    std::set<std::string> inFolder;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::u8path(Shown()))) {
        inFolder.insert(Utf8FromPath(item.path().filename()));
    }
    EXPECT_EQ(inFolder, listed) << "a picture for every listed display, and nothing else";

    const std::string seen = Seen(known);
    EXPECT_EQ(Display(1), known[0].second) << "the unfiltered image first; shown: " << seen;
    EXPECT_EQ(Display(calls), ReadImage(folder.File("dialog.png"))) << "shown: " << seen;
    EXPECT_EQ(Display(calls), known[2].second) << "the last display is of the typed value";
    for (int32_t call = 1; call <= calls; ++call) {
        const Image8 shown = Display(call);
        EXPECT_TRUE(shown == known[0].second || shown == known[1].second ||
                    shown == known[2].second)
            << "display " << call << " is neither the source nor a view of the dialog's values";
        if (GetParam().inputAtFirstUpdate) {
            EXPECT_NE(shown, known[1].second)
                << "display " << call << ": the update given up for input filtered anyway";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Input, DisplayDumpRun,
                         testing::Values(Arrival{"AfterTheFirstUpdate", false},
                                         Arrival{"AtTheFirstUpdate", true}),
                         [](const testing::TestParamInfo<Arrival>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
