// Every kind of bad input: a message on standard error, a non-zero exit, no output file, an
// earlier output left as it was and no temporary file left behind.
#include <algorithm>
#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "host/program/ImageCodec.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"
#include "host/program/tests/PngHeaderFixture.h"

using veltane::host::Image8;

namespace {

// The expected messages in the table spell these sizes out, as in "12 x 9 image", "9 rows
// declared" and "13 x 9 pixels", and the PPM header in Damaged holds them as text. A new value
// here has to be carried into those strings too.
constexpr int32_t width = 12;
constexpr int32_t height = 9;

// A well-formed action that the action cases spoil one piece at a time. They find their piece by
// its exact spelling, blanks included, and std::string::replace throws when find returns npos, so
// a change of layout here can break those cases in their set-up rather than in the program.
const std::string validAction = R"({"format": "krfhost action", "version": 1,
    "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 0,
    "descriptor": [{"key": "Rds ", "type": "doub", "value": 2}]})";

// One row of the table: how to build the failing run, and what the program must answer. Nothing is
// run by the row itself; the parameterised test calls setUp in a fresh folder and makes the
// checks.
struct BadRun {
    const char* name;
    // Makes the files of the case in the folder; returns the arguments after "smooth".
    std::function<std::vector<std::string>(const ScratchFolder&)> setUp;
    // Looked for anywhere in standard error, so it may be just the telling part of a longer
    // message; paths that change with the scratch folder can stay out of it.
    const char* message;
    // In the table 2 goes with a command line that cannot be understood (an unknown option, a
    // value out of range or not a number), and 1 with a run refused or failed for another reason.
    int exitCode;
};

std::vector<std::string> Plain(const ScratchFolder& folder, std::vector<std::string> more) {
    WriteImage(TestPicture(width, height, 3), folder.File("in.png"));
    std::vector<std::string> arguments = {folder.File("in.png"), folder.File("out.png")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Writes the mask beside the input and adds the option for it. The mask is stored as given,
// whatever its size or content, so a case spoils the run through the image it passes.
std::vector<std::string> WithMask(const ScratchFolder& folder, const Image8& mask) {
    WriteImage(mask, folder.File("mask.png"));
    return Plain(folder, {"--mask", folder.File("mask.png")});
}

// The text goes to the file unchecked, so a case may pass broken JSON as easily as a sound action.
std::vector<std::string> WithAction(const ScratchFolder& folder, const std::string& text) {
    WriteBytes(folder.File("act.json"), text);
    return Plain(folder, {"--action", folder.File("act.json")});
}

// A copy of the module that faults in the step of the letter: C Continue, P Prepare, S Start,
// L as it is loaded.
std::vector<std::string> WithFaultingModule(const ScratchFolder& folder, char step) {
    // The same built file, FAULTC.KRF, is copied for each step, so the letter in the new name is
    // all that tells the copies apart: 'P' gives FAULTP.KRF. A copy under a name without its
    // letter would not stand for the step the case expects.
    const std::string name = std::string("FAULT") + step + ".KRF";
    std::filesystem::copy_file(BuiltProgramsFolder() / L"faulty" / L"FAULTC.KRF",
                               folder.Path() / name);
    return Plain(folder, {"--module", folder.File(name)});
}

// A copy of the module (or of the faulting one) whose 'mode' property lists grey and RGB only.
std::string GreyAndRgbOnly(const ScratchFolder& folder, const std::string& name, bool faulting) {
    // The expected messages show how the first byte reads: 0x10 alone gives "image modes 3" in the
    // RGB-only case, and 0x50, which is 0x40 plus 0x10, gives "image modes 1, 3". The name counts
    // as well when `faulting` is set, since its letter picks the step that faults.
    return PatchedModule(folder, name, "mode", {0x50, 0x00, 0x00, 0x00},
                         faulting ? BuiltProgramsFolder() / L"faulty" / L"FAULTC.KRF"
                                  : std::filesystem::path());
}

// Unlike Plain, makes no in.png of its own: the bytes are the input, and the extension in `name`
// says what kind of image they claim to be.
std::vector<std::string> WithInput(const ScratchFolder& folder, const std::string& name,
                                   const std::string& bytes) {
    WriteBytes(folder.File(name), bytes);
    return {folder.File(name), folder.File("out.png")};
}

// Copied by iterator range because a PNG header is full of zero bytes (a width of 4 is stored as
// 00 00 00 04), at which a C string would end. With only a header in the file, sizes such as 30000
// x 30000 can be claimed without storing a single pixel.
std::string PngHeader(uint32_t w, uint32_t h) {
    const std::vector<uint8_t> bytes = PngHeaderOnly(w, h);
    return std::string(bytes.begin(), bytes.end());
}

// The test picture as a file of the format, damaged by `damage`.
std::vector<std::string> Damaged(const ScratchFolder& folder, const std::string& name,
                                 const std::function<void(std::string&)>& damage) {
    // PPM is read but not written by the program, so there is no output format to look up for
    // "in.ppm". That case is encoded as PNG just to keep the lookup valid, and its bytes are
    // replaced below.
    const std::vector<uint8_t> encoded = EncodeImage(
        TestPicture(width, height, 3), *OutputFormatOf(name == "in.ppm" ? "x.png" : name));
    std::string bytes(encoded.begin(), encoded.end());
    if (name == "in.ppm") {
        // The header takes 12 bytes and the samples 12 * 9 * 3 = 324, so the whole file has 336.
        // The sample value has no bearing on the result; the length does, since the expected row
        // count follows from it.
        bytes = "P6\n12 9\n255\n" + std::string(size_t(width * height * 3), '\x40');
    }
    // Runs on the finished bytes, after the PPM replacement, so that the damage is in what gets
    // written to disk.
    damage(bytes);
    return WithInput(folder, name, bytes);
}

// The PPM case shows how a row count in a message comes about: 336 bytes become 168, less the 12
// of the header leaves 156, and at 36 bytes a row that is 4 whole rows and a part, hence "9 rows
// declared, 4 present".
void CutInHalf(std::string& bytes) {
    bytes.resize(bytes.size() / 2);
}

// A new row is a new test without further wiring, because the suite takes its range from the size
// of this array. The row's position ends up in the test's name, so a row put in the middle
// renumbers those after it. A setUp returns only what follows "smooth", and may leave out.png and
// --record to the test, which supplies both.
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
         // Nothing is written here, so the input really is absent; the test still puts an earlier
         // out.png in the folder.
         return std::vector<std::string>{f.File("none.png"), f.File("out.png")};
     },
     "none.png: no such file", 1},
    {"input is a folder",
     [](auto& f) {
         // The folder carries a supported extension, so the refusal has to come from its being a
         // folder and not from its type.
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
    {"BMP cut in half", [](auto& f) { return Damaged(f, "in.bmp", CutInHalf); },
     "in.bmp: truncated: 9 rows declared, 3 present", 1},
    {"TGA cut in half", [](auto& f) { return Damaged(f, "in.tga", CutInHalf); },
     "in.tga: truncated: 9 rows declared", 1},
    {"PPM cut in half", [](auto& f) { return Damaged(f, "in.ppm", CutInHalf); },
     "in.ppm: truncated: 9 rows declared, 4 present", 1},
    {"JPEG cut in half", [](auto& f) { return Damaged(f, "in.jpg", CutInHalf); },
     "in.jpg: truncated: the JPEG data ends early", 1},
    {"PPM header claiming 5000 x 5000",
     [](auto& f) { return WithInput(f, "in.ppm", "P6\n5000 5000\n255\n" + std::string(100, 'x')); },
     "in.ppm: truncated: 5000 rows declared, 0 present", 1},
    {"PNG with a flipped image data byte",
     [](auto& f) {
         // The chunk's data starts 4 bytes after the start of its type, so + 6 is the third data
         // byte. Flipping one bit leaves the lengths and the chunk layout as they were, and only
         // the stored checksum can tell.
         return Damaged(f, "in.png",
                        [](std::string& bytes) { bytes[bytes.find("IDAT") + 6] ^= 1; });
     },
     "in.png: PNG chunk IDAT: checksum mismatch", 1},
    {"PNG without IEND",
     [](auto& f) {
         // Each chunk opens with a 4-byte length ahead of its type. Stepping back over it removes
         // the IEND chunk whole, so the file ends cleanly between two chunks instead of inside
         // one.
         return Damaged(f, "in.png",
                        [](std::string& bytes) { bytes.resize(bytes.find("IEND") - 4); });
     },
     "in.png: truncated: the PNG ends without its IEND chunk", 1},
    {"PNG cut inside its image data",
     [](auto& f) {
         // Keeps the 4 letters of the type and 16 bytes of data. The declared length stays in
         // front of them and now promises more than the file holds.
         return Damaged(f, "in.png",
                        [](std::string& bytes) { bytes.resize(bytes.find("IDAT") + 20); });
     },
     "in.png: truncated: PNG chunk IDAT declares", 1},
    {"PNG header claiming 30000 x 30000",
     [](auto& f) { return WithInput(f, "in.png", PngHeader(30000, 30000)); },
     "in.png is too large for the host's memory: 30000 x 30000 pixels with 3 channels need "
     "2700000000 bytes",
     1},
    {"input too wide", [](auto& f) { return WithInput(f, "in.png", PngHeader(32768, 2)); },
     "at most 32767", 1},
    {"input too high", [](auto& f) { return WithInput(f, "in.png", PngHeader(3, 40000)); },
     "at most 32767", 1},
    {"unsupported output type",
     [](auto& f) {
         // The input is sound, so the output name is the only thing wrong. PPM is accepted for
         // reading, as the cut PPM case shows, but not for writing.
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("out.ppm")};
     },
     "not a supported image type (PNG, BMP, TGA, JPEG or PAM)", 1},
    {"output folder missing",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("no/such/out.png")};
     },
     "no such folder", 1},
    {"rectangle outside the image",
     [](auto& f) {
         // Whichever of 10 and 12 is the vertical extent, it passes the 9 rows, while both fit
         // into the 12 columns; the rectangle is outside in one direction only.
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
         // The mask marks only the corner up to 2,2 and the rectangle begins at 4,4. Either would
         // select pixels alone; it is their overlap that is empty, which has a message of its own
         // apart from that of an empty mask.
         auto arguments = WithMask(f, MaskImage(width, height, 0, 0, 2, 2, 255));
         arguments.insert(arguments.end(), {"--rect", "4,4,8,8"});
         return arguments;
     },
     "selects nothing inside --rect 4,4,8,8", 1},
    {"colour mask",
     [](auto& f) {
         // The mask has the size of the image, so the size check cannot be what refuses it; its
         // three channels are.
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
         // The 6 counts the quotes around the four letters. The result is still valid JSON, which
         // takes the case past the parser to the check of the descriptor; entries are counted from
         // 1 in the message.
         text.replace(text.find("\"doub\""), 6, "\"text\"");
         return WithAction(f, text);
     },
     "descriptor entry 1 type must be", 1},
    {"action value not a number",
     [](auto& f) {
         std::string text = validAction;
         // Puts the number in quotes, so it is a JSON string while the entry's type still says
         // "doub".
         text.replace(text.find("\"value\": 2"), 10, "\"value\": \"2\"");
         return WithAction(f, text);
     },
     "descriptor entry 1 value must be a finite number", 1},
    {"action of another event",
     [](auto& f) {
         std::string text = validAction;
         // Swaps four letters for four, leaving a well-formed action that only the comparison with
         // the module's own event can refuse.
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
         // The limit lets the run get as far as the module's Continue step, so this failure comes
         // in the middle of the work and not while the arguments are checked.
         return Plain(f, {"--memory", "1000"});
     },
     "the module's continue step failed: out of memory (-108)", 1},
    {"module refused",
     [](auto& f) {
         // Opens with the two letters that begin a Windows executable, so a look at the signature
         // alone would not turn it down. Only the file's name is expected in the message.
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
    // Refused before the module is loaded: this one would fault in its first call.
    {"CMYK image for a module that takes grey and RGB only",
     [](auto& f) {
         // The P in the name makes this copy fault in Prepare. Were the image mode checked after
         // that call, the message would be about a crash, so the expected text also proves the
         // order of the two.
         const std::string module = GreyAndRgbOnly(f, "FAULTP.KRF", true);
         // The output is a .pam as well, since a CMYK image bound for a PNG is refused for that
         // reason, as a later case shows, and would hide the refusal meant here.
         WriteBytes(f.File("in.pam"), PamFile(TestPicture(width, height, 4), "CMYK"));
         return std::vector<std::string>{f.File("in.pam"), f.File("out.pam"), "--module", module};
     },
     "does not accept CMYK images (image mode 4); it accepts image modes 1, 3", 1},
    {"multichannel image for a module that takes grey and RGB only",
     [](auto& f) {
         const std::string module = GreyAndRgbOnly(f, "FAULTP.KRF", true);
         // Five planes and no name for what they are: the program then takes the image as
         // multichannel, mode 7, and not as CMYK with alpha.
         WriteBytes(f.File("in.pam"), PamFile(TestPicture(width, height, 5), nullptr));
         return std::vector<std::string>{f.File("in.pam"), f.File("out.pam"), "--module", module};
     },
     "does not accept multichannel images (image mode 7); it accepts image modes 1, 3", 1},
    {"Lab planes for a module that takes grey and RGB only",
     [](auto& f) {
         const std::string module = GreyAndRgbOnly(f, "RGBGREY.KRF", false);
         return Plain(f, {"--planes", "lab", "--module", module, "--rect", "0,0,1,1"});
     },
     "does not accept Lab images (image mode 9); it accepts image modes 1, 3", 1},
    {"duotone planes for a module that takes grey and RGB only",
     [](auto& f) {
         const std::string module = GreyAndRgbOnly(f, "RGBGREY.KRF", false);
         // Duotone planes come from a one-channel image, so the grey picture is written in place
         // of the RGB one that Plain would make.
         WriteImage(TestPicture(width, height, 1), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("out.pam"), "--planes",
                                         "duotone",        "--module",        module};
     },
     "does not accept duotone images (image mode 8); it accepts image modes 1, 3", 1},
    // The control of the two above: an image of a mode it takes reaches the faulting module.
    {"RGB image for the faulting module that takes grey and RGB",
     [](auto& f) {
         const std::string module = GreyAndRgbOnly(f, "FAULTP.KRF", true);
         return Plain(f, {"--module", module});
     },
     "the module crashed: exception C0000005 in ENTRYPOINT during Prepare", 1},
    {"CMYK planes to a PNG",
     [](auto& f) {
         WriteBytes(f.File("in.pam"), PamFile(TestPicture(width, height, 4), "CMYK"));
         return std::vector<std::string>{f.File("in.pam"), f.File("out.png")};
     },
     "out.png: PNG holds grey and RGB images only; write the CMYK image to a .pam file", 1},
    {"RGB planes taken as CMYK",
     [](auto& f) {
         // The input is the three-channel picture, so the count of planes contradicts the option
         // before any question of what the module accepts.
         return Plain(f, {"--planes", "cmyk"});
     },
     "in.png: CMYK images have 4 planes, or 5 with alpha; this one has 3", 1},
    {"record naming the input",
     [](auto& f) {
         return Plain(f, {"--record", f.File("in.png")});
     },
     "names the same file as the input", 1},
    {"record naming the input in other letters",
     [](auto& f) {
         return Plain(f, {"--record", f.File("IN.PNG")});
     },
     "names the same file as the input", 1},
    {"record naming the output",
     [](auto& f) {
         return Plain(f, {"--record", f.File("out.png")});
     },
     "names the same file as the output", 1},
    {"record naming the mask",
     [](auto& f) {
         auto arguments = WithMask(f, MaskImage(width, height, 0, 0, 2, 2, 255));
         // The folder sub is not created, so the two names match only if ".." is resolved in the
         // path's text before they are compared.
         arguments.insert(arguments.end(), {"--record", f.File("sub/../mask.png")});
         return arguments;
     },
     "names the same file as the mask", 1},
    {"record naming the action",
     [](auto& f) {
         auto arguments = WithAction(f, validAction);
         arguments.insert(arguments.end(), {"--record", f.File("act.json")});
         return arguments;
     },
     "names the same file as the action", 1},
    {"times naming the output",
     [](auto& f) {
         return Plain(f, {"--times", f.File("out.png")});
     },
     "names the same file as the output", 1},
    {"times naming the recorded action",
     [](auto& f) {
         // Two outputs are compared with each other here, and neither exists yet, so the match has
         // to come from the names, without regard to case, and not from files on disk.
         return Plain(f, {"--record", f.File("rec.json"), "--times", f.File("REC.json")});
     },
     "names the same file as the recorded action", 1},
    {"output with a trailing dot",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         // With the dot dropped this would name out.png, the very file the test fills with an
         // earlier output.
         return std::vector<std::string>{f.File("in.png"), f.File("out.png.")};
     },
     "out.png.\" ends in a dot, which Windows drops", 1},
    {"output with a trailing blank",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("out.png ")};
     },
     "out.png \" ends in a blank, which Windows drops", 1},
    {"record in a folder with a trailing dot",
     [](auto& f) {
         // The dot ends a folder's name in the middle of the path, so checking the last part alone
         // would miss it.
         return Plain(f, {"--record", f.File("acts./rec.json")});
     },
     "\"acts.\" ends in a dot", 1},
    {"input named after a device",
     [](auto& f) {
         // No such file is made, yet the expected message is about the device: the name has to be
         // judged before the file is looked for.
         return std::vector<std::string>{f.File("aux.png"), f.File("out.png")};
     },
     "\"aux.png\" is the name of a device on Windows", 1},
    {"output named after devices",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         // Neither the extension nor the mixed case keeps a name from meaning the device.
         return std::vector<std::string>{f.File("in.png"), f.File("Con.png")};
     },
     "\"Con.png\" is the name of a device on Windows", 1},
    {"mask named after a port",
     [](auto& f) {
         return Plain(f, {"--mask", f.File("com1.png")});
     },
     "\"com1.png\" is the name of a device on Windows", 1},
    {"output in a folder named after a device",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("nul/out.png")};
     },
     "\"nul\" is the name of a device on Windows", 1},
    // Windows matches names without regard to case: a name that differs from an existing one
    // only in case would replace that file or write into that folder.
    {"output differing from a file only in case",
     [](auto& f) {
         // The text "kept" is compared after the run, so a write that reached this file through
         // the other spelling would show up as changed contents.
         WriteBytes(f.File("keep.png"), "kept");
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("KEEP.png")};
     },
     "KEEP.png: a file keep.png exists, and Windows names do not tell case apart, so it would be "
     "replaced",
     1},
    {"output in a folder differing only in case",
     [](auto& f) {
         std::filesystem::create_directory(f.Path() / L"sub");
         WriteBytes(f.File("sub/out.png"), "kept");
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::vector<std::string>{f.File("in.png"), f.File("Sub/out.png")};
     },
     "a folder sub exists, and Windows names do not tell case apart, so \"Sub\" would name it", 1},
    {"record differing from a file only in case",
     [](auto& f) {
         WriteBytes(f.File("r.json"), "kept");
         return Plain(f, {"--record", f.File("R.json")});
     },
     "R.json: a file r.json exists, and Windows names do not tell case apart", 1},
    {"times differing from a file only in case",
     [](auto& f) {
         WriteBytes(f.File("t.json"), "kept");
         return Plain(f, {"--times", f.File("T.JSON")});
     },
     "T.JSON: a file t.json exists, and Windows names do not tell case apart", 1},
    {"display dump in a folder differing only in case",
     [](auto& f) {
         std::filesystem::create_directory(f.Path() / L"shown");
         WriteBytes(f.File("shown/display.tsv"), "kept");
         return Plain(f, {"--display-dump", f.File("SHOWN")});
     },
     "a folder shown exists, and Windows names do not tell case apart", 1},
    // One run, one outcome: an output that cannot be written leaves the others unwritten too.
    {"times naming a folder",
     [](auto& f) {
         // The test adds --record to these arguments, so this run has an image and a record that
         // could be written; neither may appear because the times cannot be.
         std::filesystem::create_directory(f.Path() / L"t.json");
         return Plain(f, {"--times", f.File("t.json")});
     },
     "t.json: it is a folder", 1},
    {"record naming a folder",
     [](auto& f) {
         std::filesystem::create_directory(f.Path() / L"r.json");
         return Plain(f, {"--record", f.File("r.json")});
     },
     "r.json: it is a folder", 1},
    {"module faulting in Continue", [](auto& f) { return WithFaultingModule(f, 'C'); },
     "the module crashed: exception C0000005 in ENTRYPOINT during Continue", 1},
    {"module faulting in Prepare", [](auto& f) { return WithFaultingModule(f, 'P'); },
     "the module crashed: exception C0000005 in ENTRYPOINT during Prepare", 1},
    {"module faulting in Start", [](auto& f) { return WithFaultingModule(f, 'S'); },
     "the module crashed: exception C0000005 in ENTRYPOINT during Start", 1},
    // The system's loader catches a fault in DllMain and fails the load.
    {"module faulting as it is loaded", [](auto& f) { return WithFaultingModule(f, 'L'); },
     "FAULTL.KRF: ", 1},
};

// Each case is a test of its own, so the cases run side by side.
class KrfhostBadInputCase : public testing::TestWithParam<size_t> {};

// Builds the case in its own folder, adds an earlier output, takes stock of the files, runs the
// program and takes stock again. Beyond the exit code and the message, it demands that standard
// error starts with the program's name, that standard output is empty and that the folder is the
// same before and after.
TEST_P(KrfhostBadInputCase, ExplainsItselfAndLeavesNoOutput) {
    const std::string earlier = "an earlier output";
    const BadRun& bad = badRuns[GetParam()];
    ScratchFolder folder;
    std::vector<std::string> arguments = bad.setUp(folder);
    // Comes after setUp, so that a file made by the case wins, and before the snapshots, so that
    // this one counts as present. It is there even for cases whose output has another name.
    if (!std::filesystem::exists(folder.Path() / L"out.png")) {
        WriteBytes(folder.File("out.png"), earlier);
    }
    const std::string earlierOut = ReadBytes(folder.File("out.png"));
    // Taken once the set-up is complete; files the case itself made would otherwise be reported as
    // left behind.
    const std::vector<std::string> before = folder.Names();
    const std::map<std::string, std::string> contentsBefore = folder.Contents();
    // Gives each run a second output that must not appear either. A case that brings its own
    // --record keeps it, because there the option is often the fault under test.
    if (std::find(arguments.begin(), arguments.end(), "--record") == arguments.end()) {
        arguments.insert(arguments.end(), {"--record", folder.File("rec.json")});
    }
    arguments.insert(arguments.begin(), "smooth");
    const HostOutcome outcome = RunKrfhost(arguments);
    EXPECT_EQ(outcome.exitCode, bad.exitCode) << bad.name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(bad.message), std::string::npos) << bad.name << ": " << outcome.err;
    // With a start position of 0, rfind can match only at the very beginning: it gives 0 when the
    // text starts with the prefix and npos otherwise.
    EXPECT_EQ(outcome.err.rfind("krfhost: ", 0), 0u) << bad.name << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "") << bad.name;
    EXPECT_EQ(folder.Names(), before) << bad.name << ": a file was left behind";
    EXPECT_EQ(ReadBytes(folder.File("out.png")), earlierOut) << bad.name;
    // The list of names catches added and removed files; this catches one rewritten in place, such
    // as an input or a "kept" file.
    EXPECT_EQ(folder.Contents(), contentsBefore) << bad.name << ": a file was changed";
}

// The case's name in words, as one word of letters and digits for the test's name.
std::string CaseName(const testing::TestParamInfo<size_t>& info) {
    // Drops everything but letters and digits and raises the first character after each gap: "BMP
    // cut in half", at position 11, becomes "BMPCutInHalf_11". GoogleTest needs distinct names,
    // and the position keeps two cases apart even if their words shrink to the same one.
    std::string name;
    bool upper = true;
    for (const char c : std::string(badRuns[info.param].name)) {
        // The cast matters because std::isalnum and std::toupper are undefined for negative values
        // other than EOF, which a signed char can hold.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name + "_" + std::to_string(info.param);
}

// The end of Range is excluded, so the parameters are the valid indices of badRuns. Both bounds
// are size_t to match the parameter type of the suite.
INSTANTIATE_TEST_SUITE_P(Cases, KrfhostBadInputCase, testing::Range(size_t{0}, std::size(badRuns)),
                         CaseName);

// The table's test adds a record that does not exist beforehand; here both outputs exist, and both
// must survive a run that fails in the Continue step.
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
    // An exact list, so a temporary file left beside the outputs fails the test.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png", "rec.json"}));
}

// The counterpart of the failing runs: it shows that an existing output is no obstacle, so when
// they leave out.png unchanged the failure is the reason.
TEST(KrfhostBadInput, ASuccessfulRunReplacesAnEarlierOutput) {
    ScratchFolder folder;
    std::vector<std::string> arguments = Plain(folder, {});
    WriteBytes(folder.File("out.png"), "an earlier output");
    arguments.insert(arguments.begin(), "smooth");
    const HostOutcome outcome = RunKrfhost(arguments);
    // Asserted and not merely expected, because after a failed run out.png would still hold plain
    // text and reading it as an image would make no sense.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadImage(folder.File("out.png")).width, width);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png"}));
}

} // namespace
