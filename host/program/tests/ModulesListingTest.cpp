// The modules command over the built module and over broken copies of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

namespace {

TEST(KrfhostModulesListing, TheBuiltModuleIsListedFromItsPropertyList) {
    const HostOutcome outcome = RunKrfhost({"modules"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const char* lines[] = {
        "VELDRAN.KRF\n",
        "  name:        Veltane...\n",
        "  category:    Blur\n",
        "  interface:   4.0\n",
        "  entry point: ENTRYPOINT\n",
        "  image modes: 1 (grey), 3 (RGB), 4, 7, 8, 9\n",
        "  scripting:   event 'Vltn' of class 'Fltr', terminology AETE 128\n",
    };
    for (const char* line : lines) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << outcome.out;
    }
}

TEST(KrfhostModulesListing, BrokenModulesAreRefusedWithTheReasonAndTheRestListed) {
    ScratchFolder folder;
    PatchedModule(folder, "NOTFILTER.KRF", "kind", {'X', 'F', 'R', 'K'});
    PatchedModule(folder, "NOSCRIPT.KRF", "hstm", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9});
    PatchedModule(folder, "GREYONLY.KRF", "mode", {0x40, 0x00});
    WriteBytes(folder.File("TEXT.KRF"), "just text");
    // The built module marked as built for AMD64: the system would not load it.
    std::string amd64 = ReadBytes((BuiltProgramsFolder() / L"VELDRAN.KRF").string());
    const size_t peAt = uint8_t(amd64[0x3C]) | uint8_t(amd64[0x3D]) << 8;
    amd64[peAt + 4] = char(0x64);
    amd64[peAt + 5] = char(0x86);
    WriteBytes(folder.File("MACH64.KRF"), amd64);
    WriteBytes(folder.File("notes.txt"), "not a module at all");

    const HostOutcome outcome = RunKrfhost({"modules", "--modules", folder.File("")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("GREYONLY.KRF\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("  image modes: 1 (grey)\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("NOTFILTER"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("MACH64"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("notes.txt"), std::string::npos) << outcome.out;
    const char* refusals[] = {
        "refused NOTFILTER.KRF: not a filter module (kind 'KRFX')",
        "refused NOSCRIPT.KRF: its scripting event names terminology AETE 2313",
        "refused MACH64.KRF: it is built for AMD64 (x64); the host loads 32-bit x86 modules only",
        "refused ",
    };
    for (const char* refusal : refusals) {
        EXPECT_NE(outcome.err.find(refusal), std::string::npos) << refusal << "\n" << outcome.err;
    }
    EXPECT_NE(outcome.err.find("TEXT.KRF"), std::string::npos) << outcome.err;
}

// A module's texts come from its file: control characters in them are shown escaped, so that
// listing a folder cannot set the terminal's title, clear it or forge lines of the listing.
TEST(KrfhostModulesListing, ControlCharactersInAModulesTextsAreShownEscaped) {
    ScratchFolder folder;
    // As long as the built module's own name, which the patch overwrites in place.
    const std::string name = "\x1B]0;PW\x07\x1B[2J";
    std::vector<uint8_t> pascalName(name.size() + 1, uint8_t(name.size()));
    std::copy(name.begin(), name.end(), pascalName.begin() + 1);
    PatchedModule(folder, "TITLE.KRF", "name", pascalName);
    PatchedModule(folder, "LINES.KRF", "catg", {5, '\r', '\n', 0xC2, 0x9B, 'H'});

    const HostOutcome outcome = RunKrfhost({"modules", "--modules", folder.File("")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("TITLE.KRF\n  name:        \\x1B]0;PW\\x07\\x1B[2J\n"),
              std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("LINES.KRF\n  name:        Veltane...\n  category:    "
                               "\\r\\n\\u009BH\n"),
              std::string::npos)
        << outcome.out;
    for (const char control : {'\x1B', '\x07', '\r'}) {
        EXPECT_EQ(outcome.out.find(control), std::string::npos) << int(control);
    }
    EXPECT_EQ(outcome.out.find("\xC2\x9B"), std::string::npos);
}

// Module messages name the file as the user typed it (here with forward slashes, which the system
// takes too), never as the system's whole name of it, and whatever the file says is escaped.
TEST(KrfhostModulesListing, MessagesNameTheModuleAsTypedAndItsTextsEscaped) {
    ScratchFolder folder;
    PatchedModule(folder, "NOENTRY.KRF", "wx86", {'N', '\x1B', 'P', 0});
    WriteBytes(folder.File("TEXT.KRF"), "just text");
    std::string amd64 = ReadBytes((BuiltProgramsFolder() / L"VELDRAN.KRF").string());
    const size_t peAt = uint8_t(amd64[0x3C]) | uint8_t(amd64[0x3D]) << 8;
    amd64[peAt + 4] = char(0x64);
    amd64[peAt + 5] = char(0x86);
    WriteBytes(folder.File("MACH64.KRF"), amd64);
    WriteImage(TestPicture(6, 5, 3), folder.File("in.png"));
    std::string typedFolder = folder.File("");
    std::replace(typedFolder.begin(), typedFolder.end(), '\\', '/');
    struct ModuleCase {
        const char* file;
        std::string message;
    };
    const ModuleCase cases[] = {
        {"NOENTRY.KRF", "cannot load the module " + typedFolder +
                            "NOENTRY.KRF: it exports no "
                            "entry point 'N\\x1BP'"},
        {"TEXT.KRF", "krfhost: " + typedFolder + "TEXT.KRF: not a well-formed module file"},
        {"MACH64.KRF", "krfhost: " + typedFolder + "MACH64.KRF: it is built for AMD64 (x64)"},
    };
    for (const ModuleCase& c : cases) {
        const HostOutcome run = RunKrfhost({"smooth", folder.File("in.png"), folder.File("out.png"),
                                            "--module", typedFolder + c.file});
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    }
}

// The resource directory is outside input too: a size past the end of the file is refused
// before any byte of it is read, and the other modules of the folder stay usable.
TEST(KrfhostModulesListing, AModuleWhoseResourceRunsPastItsFileIsRefusedAndTheOthersUsed) {
    ScratchFolder folder;
    ModuleWithPropertyListSize(folder, "DAMAGED.KRF", 0x7FFFFFF0);
    std::filesystem::copy_file(BuiltProgramsFolder() / L"VELDRAN.KRF",
                               folder.Path() / L"VELDRAN.KRF");
    std::filesystem::copy_file(BuiltProgramsFolder() / L"PLUGIN.dll",
                               folder.Path() / L"PLUGIN.dll");

    const HostOutcome listing = RunKrfhost({"modules", "--modules", folder.File("")});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("VELDRAN.KRF\n  name:        Veltane...\n"), std::string::npos)
        << listing.out;
    EXPECT_NE(listing.err.find("refused DAMAGED.KRF: not a well-formed module file: the data of "
                               "resource PIPL 16000"),
              std::string::npos)
        << listing.err;

    WriteImage(TestPicture(6, 5, 3), folder.File("in.png"));
    const HostOutcome run = RunKrfhost(
        {"smooth", folder.File("in.png"), folder.File("out.png"), "--modules", folder.File("")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadImage(folder.File("out.png")).width, 6);
}

TEST(KrfhostModulesListing, AFolderWithoutUsableModulesIsAnError) {
    ScratchFolder folder;
    WriteBytes(folder.File("TEXT.KRF"), "just text");
    // The built module marked as built for AMD64: the system would not load it.
    std::string amd64 = ReadBytes((BuiltProgramsFolder() / L"VELDRAN.KRF").string());
    const size_t peAt = uint8_t(amd64[0x3C]) | uint8_t(amd64[0x3D]) << 8;
    amd64[peAt + 4] = char(0x64);
    amd64[peAt + 5] = char(0x86);
    WriteBytes(folder.File("MACH64.KRF"), amd64);
    const HostOutcome outcome = RunKrfhost({"modules", "--modules", folder.File("")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.err.find("no usable filter module in"), std::string::npos) << outcome.err;
    const HostOutcome missing = RunKrfhost({"modules", "--modules", folder.File("nowhere")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the module folder"), std::string::npos) << missing.err;
}

} // namespace
