// Every kind of bad input: a message on standard error, a non-zero exit, and no output file.
#include <functional>

#include <gtest/gtest.h>

#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

using veltane::host::Image8;

namespace {

constexpr int32_t width = 12;
constexpr int32_t height = 9;

const std::string validAction = R"({"format": "krfhost action", "version": 1,
    "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 0,
    "descriptor": [{"key": "Rds ", "type": "doub", "value": 2}]})";

struct BadRun {
    const char* name;
    // Makes the files of the case in the folder; returns the arguments after "smooth".
    std::function<std::vector<std::string>(const ScratchFolder&)> setUp;
    const char* message;
    int exitCode;
};

std::vector<std::string> Plain(const ScratchFolder& folder, std::vector<std::string> more) {
    WriteImage(TestPicture(width, height, 3), folder.File("in.png"));
    std::vector<std::string> arguments = {folder.File("in.png"), folder.File("out.png")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

std::vector<std::string> WithMask(const ScratchFolder& folder, const Image8& mask) {
    WriteImage(mask, folder.File("mask.png"));
    return Plain(folder, {"--mask", folder.File("mask.png")});
}

std::vector<std::string> WithAction(const ScratchFolder& folder, const std::string& text) {
    WriteBytes(folder.File("act.json"), text);
    return Plain(folder, {"--action", folder.File("act.json")});
}

std::vector<std::string> WithInput(const ScratchFolder& folder, const std::string& name,
                                   const std::string& bytes) {
    WriteBytes(folder.File(name), bytes);
    return {folder.File(name), folder.File("out.png")};
}

// A PNG signature and header for an image of the given size; the rest is never read.
std::string PngHeader(uint32_t w, uint32_t h) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    bytes += std::string("\0\0\0\x0dIHDR", 8);
    for (const uint32_t value : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += char(value >> shift);
        }
    }
    bytes += std::string("\x08\x02\0\0\0\0\0\0\0", 9);
    return bytes;
}

const BadRun badRuns[] = {
    {"unknown option",
     [](auto& f) {
         return Plain(f, {"--strength", "3"});
     },
     "unknown option '--strength'", 2},
    {"radius above range",
     [](auto& f) {
         return Plain(f, {"--radius", "100.5"});
     },
     "--radius must be between 0.1 and 100.0", 2},
    {"threshold below range",
     [](auto& f) {
         return Plain(f, {"--threshold", "0.05"});
     },
     "--threshold must be between 0.1 and 100.0", 2},
    {"radius not a number",
     [](auto& f) {
         return Plain(f, {"--radius", "three"});
     },
     "--radius needs a number", 2},
    {"memory not a number",
     [](auto& f) {
         return Plain(f, {"--memory", "lots"});
     },
     "--memory needs a number", 2},
    {"bad quality",
     [](auto& f) {
         return Plain(f, {"--quality", "ultra"});
     },
     "--quality must be low, medium or high", 2},
    {"missing input",
     [](auto& f) {
         return std::vector<std::string>{f.File("none.png"), f.File("out.png")};
     },
     "none.png: no such file", 1},
    {"input is a folder",
     [](auto& f) {
         std::filesystem::create_directory(f.Path() / L"dir.png");
         return std::vector<std::string>{f.File("dir.png"), f.File("out.png")};
     },
     "it is a folder", 1},
    {"unsupported input type", [](auto& f) { return WithInput(f, "in.gif", "GIF89a"); },
     "not a supported image type", 1},
    {"corrupt input", [](auto& f) { return WithInput(f, "in.png", "not an image at all"); },
     "is not a PNG file", 1},
    {"truncated input", [](auto& f) { return WithInput(f, "in.png", PngHeader(4, 4)); },
     "cannot read", 1},
    {"input too wide", [](auto& f) { return WithInput(f, "in.png", PngHeader(32768, 2)); },
     "at most 32767", 1},
    {"input too high", [](auto& f) { return WithInput(f, "in.png", PngHeader(3, 40000)); },
     "at most 32767", 1},
    {"unsupported output type",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("out.ppm")};
     },
     "not a supported image type (PNG, BMP, TGA or JPEG)", 1},
    {"output folder missing",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("no/such/out.png")};
     },
     "no such folder", 1},
    {"rectangle outside the image",
     [](auto& f) {
         return Plain(f, {"--rect", "0,0,10,12"});
     },
     "does not lie inside the 12 x 9 image", 1},
    {"mask of the wrong size",
     [](auto& f) { return WithMask(f, MaskImage(width + 1, height, 0, 0, 2, 2, 255)); },
     "is 13 x 9 pixels; the image is 12 x 9", 1},
    {"mask selecting nothing",
     [](auto& f) { return WithMask(f, MaskImage(width, height, 0, 0, 0, 0, 255)); },
     "the mask selects nothing", 1},
    {"mask selecting nothing in the rectangle",
     [](auto& f) {
         auto arguments = WithMask(f, MaskImage(width, height, 0, 0, 2, 2, 255));
         arguments.insert(arguments.end(), {"--rect", "4,4,8,8"});
         return arguments;
     },
     "selects nothing inside --rect 4,4,8,8", 1},
    {"colour mask",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("mask.png"));
         return Plain(f, {"--mask", f.File("mask.png")});
     },
     "must be a greyscale image", 1},
    {"missing mask",
     [](auto& f) {
         return Plain(f, {"--mask", f.File("none.png")});
     },
     "none.png: no such file", 1},
    {"action not JSON", [](auto& f) { return WithAction(f, "{\"format\": "); },
     "act.json is not valid JSON", 1},
    {"action of the wrong shape",
     [](auto& f) {
         std::string text = validAction;
         text.replace(text.find("\"doub\""), 6, "\"text\"");
         return WithAction(f, text);
     },
     "descriptor entry 1 type must be", 1},
    {"action value not a number",
     [](auto& f) {
         std::string text = validAction;
         text.replace(text.find("\"value\": 2"), 10, "\"value\": \"2\"");
         return WithAction(f, text);
     },
     "descriptor entry 1 value must be a finite number", 1},
    {"action of another event",
     [](auto& f) {
         std::string text = validAction;
         text.replace(text.find("Vltn"), 4, "Shrp");
         return WithAction(f, text);
     },
     "was recorded for event 'Shrp' of class 'Fltr'", 1},
    {"missing action",
     [](auto& f) {
         return Plain(f, {"--action", f.File("none.json")});
     },
     "none.json: no such file", 1},
    {"module out of memory",
     [](auto& f) {
         return Plain(f, {"--memory", "1000"});
     },
     "the module's continue step failed: out of memory (-108)", 1},
    {"module refused",
     [](auto& f) {
         WriteBytes(f.File("FAKE.KRF"), "MZ but nothing more");
         return Plain(f, {"--module", f.File("FAKE.KRF")});
     },
     "FAKE.KRF", 1},
    {"no module in the folder",
     [](auto& f) {
         std::filesystem::create_directory(f.Path() / L"empty");
         return Plain(f, {"--modules", f.File("empty")});
     },
     "no smoothing filter module in", 1},
    {"grey image for a module that takes RGB only",
     [](auto& f) {
         const std::string module =
             PatchedModule(f, "RGBONLY.KRF", "mode", {0x10, 0x00, 0x00, 0x00});
         WriteImage(TestPicture(width, height, 1), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("out.png"), "--module", module};
     },
     "does not accept grey images (image mode 1); it accepts image modes 3", 1},
};

TEST(KrfhostBadInput, EachCaseExplainsItselfAndLeavesNoOutput) {
    for (const BadRun& bad : badRuns) {
        ScratchFolder folder;
        std::vector<std::string> arguments = bad.setUp(folder);
        const std::vector<std::string> before = folder.Names();
        arguments.insert(arguments.end(), {"--record", folder.File("rec.json")});
        arguments.insert(arguments.begin(), "smooth");
        const HostOutcome outcome = RunKrfhost(arguments);
        EXPECT_EQ(outcome.exitCode, bad.exitCode) << bad.name << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(bad.message), std::string::npos)
            << bad.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("krfhost: ", 0), 0u) << bad.name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << bad.name;
        EXPECT_EQ(folder.Names(), before) << bad.name << ": a file was left behind";
    }
}

TEST(KrfhostBadInput, AFailedRunLeavesAnEarlierOutputAsItWas) {
    ScratchFolder folder;
    std::vector<std::string> arguments =
        Plain(folder, {"--memory", "1000", "--record", folder.File("rec.json")});
    WriteBytes(folder.File("out.png"), "an earlier output");
    WriteBytes(folder.File("rec.json"), "an earlier action");
    arguments.insert(arguments.begin(), "smooth");
    const HostOutcome outcome = RunKrfhost(arguments);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_EQ(ReadBytes(folder.File("out.png")), "an earlier output");
    EXPECT_EQ(ReadBytes(folder.File("rec.json")), "an earlier action");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png", "rec.json"}));
}

TEST(KrfhostBadInput, ASuccessfulRunReplacesAnEarlierOutput) {
    ScratchFolder folder;
    std::vector<std::string> arguments = Plain(folder, {});
    WriteBytes(folder.File("out.png"), "an earlier output");
    arguments.insert(arguments.begin(), "smooth");
    const HostOutcome outcome = RunKrfhost(arguments);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadImage(folder.File("out.png")).width, width);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png"}));
}

} // namespace
