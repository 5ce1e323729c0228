// --display-dump on a run with the dialog: every display of the preview lands in the folder, the
// first the unfiltered image, the last the smoothed one for the value typed into the dialog, each
// centred in the preview area as the list says.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/tests/IdleScript.h"
#include "host/program/CommandLine.h"
#include "host/program/DisplayDump.h"
#include "host/program/SmoothJob.h"
#include "host/program/tests/Fixtures.h"

namespace {

using dialogtest::Idle;

constexpr int radiusField = 1001;
constexpr int previewControl = 95;

std::vector<std::string> Lines(const std::string& fileName) {
    std::ifstream in(std::filesystem::u8path(fileName), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DisplayDumpRun, HoldsEveryDisplayOfTheDialogsPreview) {
    ScratchFolder folder;
    WriteImage(TestPicture(24, 18, 3), folder.File("in.png"));
    SmoothOptions options;
    options.input = folder.File("in.png");
    options.output = folder.File("dialog.png");
    options.dialog = true;
    options.displayDump = folder.File("shown");
    dialogtest::IdleScript script;
    script.Then([](const Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
        dialogtest::FocusItem(idle.dialog, radiusField);
        dialogtest::ClearField(GetDlgItem(idle.dialog, radiusField));
        dialogtest::TypeText(GetDlgItem(idle.dialog, radiusField), "6");
    });
    script.Then([](const Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControl));
        dialogtest::Click(GetDlgItem(idle.dialog, IDOK));
    });
    std::ostringstream messages;
    RunSmoothJob(options, messages);
    ASSERT_TRUE(script.Finished());

    // Each update shows the source, then the smoothed view: two updates at least.
    const std::vector<std::string> lines = Lines(folder.File("shown") + "/display.tsv");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "call\tx\ty\twidth\theight\tplanes");
    const size_t calls = lines.size() - 1;
    for (size_t call = 1; call <= calls; ++call) {
        // A 24 x 18 image in the 200 x 150 area: centred, one pixel inside the frame.
        EXPECT_EQ(lines[call], std::to_string(call) + "\t89\t67\t24\t18\t3");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(
            folder.File("shown") + "/" + DisplayDump::PictureName(int32_t(call)))));
    }
    const std::string first = folder.File("shown") + "/" + DisplayDump::PictureName(1);
    const std::string last = folder.File("shown") + "/" + DisplayDump::PictureName(int32_t(calls));
    EXPECT_EQ(ReadImage(first), ReadImage(folder.File("in.png"))) << "the unfiltered image first";
    // The whole image is the filter area, so the last display is what the run wrote.
    EXPECT_EQ(ReadImage(last), ReadImage(folder.File("dialog.png")));
    EXPECT_NE(ReadImage(last), ReadImage(folder.File("in.png")));
}

} // namespace
