/*
 * Checks how the words of a command line become a CommandLine, and which lines are refused.
 * ParseCommandLine picks the CommandKind from the words, and the tests then read the options of
 * that command, such as line.smooth or line.batch. Parsers of single values, such as ParseMemory
 * and ParseRequestFault, are also called directly, so that their edge values need no whole line
 * around them. A refused line is expected as a UsageError whose text names the reason. The tests
 * share no state, so they can run in any order.
 */
#include "host/program/CommandLine.h"

#include <sstream>

#include <gtest/gtest.h>

#include "host/program/JobError.h"

namespace {

// Converts through the iterator pair, because a list of const char* is not itself a list of
// std::string. The words begin with the command name; no program name comes before it. Each
// pointer must be a terminated string, since its length is found by reading to the end.
std::vector<std::string> Words(std::initializer_list<const char*> words) {
    return std::vector<std::string>(words.begin(), words.end());
}

// One line mixes values given as the next word with values attached by "=". A separate value that
// was not consumed would be left over as a further file name, and an attached one that also took
// the next word would swallow an option, so either slip spoils the fields checked below.
TEST(KrfhostCommandLine, SmoothTakesEveryOptionInBothSpellings) {
    const CommandLine line =
        ParseCommandLine(Words({"smooth",    "in.png",    "out.bmp",
                                "--radius",  "4.5",       "--threshold=0.1",
                                "--quality", "high",      "--mode=overlay-edge",
                                "--rect",    "1,2,30,40", "--mask",
                                "m.png",     "--memory",  "64M",
                                "--record",  "r.json",    "--action=a.json",
                                "--modules", "mods",      "--module",
                                "x.krf",     "--dialog",  "--display-dump",
                                "shown"}));
    // Stops the test if another command was chosen, because the smooth options would then say
    // nothing about this line.
    ASSERT_EQ(line.kind, CommandKind::smooth);
    const SmoothOptions& options = line.smooth;
    EXPECT_EQ(options.input, "in.png");
    EXPECT_EQ(options.output, "out.bmp");
    EXPECT_EQ(options.radius, 4.5);
    // 0.1f widened to double is about 0.1000000015, not the double nearest to 0.1, so comparing
    // with a plain 0.1 would fail. Radius 4.5 needs no such care: it is exact in both precisions.
    EXPECT_EQ(options.threshold, static_cast<double>(0.1f)) << "as the dialog stores 0.1";
    EXPECT_EQ(options.quality, 40);
    EXPECT_EQ(options.mode, 2);
    // The order is top, left, bottom, right, so "1,2,30,40" means rows from 1 to 30 and columns
    // from 2 to 40, not x before y.
    EXPECT_EQ(options.rect, (AreaRect{1, 2, 30, 40}));
    EXPECT_EQ(options.mask, "m.png");
    // M counts in steps of 1024, so 64M is 67108864 bytes.
    EXPECT_EQ(options.memory, 64 * 1024 * 1024);
    EXPECT_EQ(options.record, "r.json");
    EXPECT_EQ(options.action, "a.json");
    EXPECT_EQ(options.modulesFolder, "mods");
    EXPECT_EQ(options.module, "x.krf");
    EXPECT_EQ(options.displayDump, "shown");
    EXPECT_TRUE(options.dialog);
}

// The switch stands before the file names on purpose. If it took a value, a.png would be
// swallowed, b.png would become the input and no output would be left.
TEST(KrfhostCommandLine, TheDialogSwitchTakesNoValue) {
    const CommandLine line = ParseCommandLine(Words({"smooth", "--dialog", "a.png", "b.png"}));
    EXPECT_TRUE(line.smooth.dialog);
    EXPECT_EQ(line.smooth.input, "a.png") << "the switch leaves the next word alone";
    EXPECT_EQ(line.smooth.output, "b.png");
}

// Options may also stand between the command and the file names; here "3" belongs to --radius and
// must not be counted as the input.
TEST(KrfhostCommandLine, OptionsLeftOutStayUnset) {
    const CommandLine line = ParseCommandLine(Words({"smooth", "--radius", "3", "a.png", "b.png"}));
    ASSERT_EQ(line.kind, CommandKind::smooth);
    EXPECT_EQ(line.smooth.input, "a.png");
    EXPECT_EQ(line.smooth.output, "b.png");
    EXPECT_EQ(line.smooth.radius, 3.0);
    // The operands are joined into one bool, so a failure says that something was set, not which
    // option it was.
    EXPECT_FALSE(line.smooth.threshold || line.smooth.quality || line.smooth.mode ||
                 line.smooth.rect || line.smooth.mask || line.smooth.memory || line.smooth.record ||
                 line.smooth.action || line.smooth.dialog || line.smooth.displayDump);
    EXPECT_EQ(line.smooth.difficult, DifficultHostOptions{}) << "an ordinary host";
}

// The options are compared as one struct, so a value stored in the wrong field fails as well as a
// value parsed wrongly. The 4096 and 63 are the largest values accepted: 4097 and 64 are refused
// in the table of bad lines.
TEST(KrfhostCommandLine, TheDifficultHostsOptionsInBothSpellings) {
    const CommandLine line = ParseCommandLine(
        Words({"smooth", "a.png", "b.png", "--fail-allocations-after", "0", "--row-padding=4096",
               "--misalign", "63", "--max-request=64K", "--fail-advance-state", "3:-108",
               "--serve-log", "served.tsv", "--fail-display=2"}));
    DifficultHostOptions expected;
    expected.failAllocationsAfter = 0;
    expected.rowPadding = 4096;
    expected.misalign = 63;
    expected.maxRequest = 64 * 1024;
    // The part before the colon is the number of the request and the part after it the code, so
    // "3:-108" is request 3 with code -108.
    expected.failAdvanceState = RequestFault{3, -108};
    expected.serveLog = "served.tsv";
    expected.failDisplay = 2;
    EXPECT_EQ(line.smooth.difficult, expected);

    // Without a colon the code is -1, so "1" gives {1, -1}. Written codes reach from -32768 to
    // 32767, the range of 16 bits, with 0 left out; requests are counted from 1.
    const std::pair<const char*, RequestFault> faults[] = {
        {"1", {1, -1}}, {"7:1", {7, 1}}, {"2:-32768", {2, -32768}}, {"12:32767", {12, 32767}}};
    for (const auto& [text, fault] : faults) {
        EXPECT_EQ(ParseRequestFault(text), fault) << text;
    }
    // Zero is the low end of the range 0 to 63 and must arrive as a given value, not be treated as
    // an option left out.
    EXPECT_EQ(ParseCommandLine(Words({"smooth", "a.png", "b.png", "--misalign", "0"}))
                  .smooth.difficult.misalign,
              0)
        << "at a boundary is a placement of its own";
}

// These numbers are what the smooth options hold after parsing: "high" is stored as 40 and
// "overlay-edge" as 2. The names must match in case too, since "LOW" is refused below.
TEST(KrfhostCommandLine, NamesAndCodesOfQualityAndMode) {
    const std::pair<const char*, int16_t> qualities[] = {{"low", 5}, {"medium", 15}, {"high", 40}};
    for (const auto& [name, value] : qualities) {
        EXPECT_EQ(ParseQuality(name), value) << name;
    }
    const std::pair<const char*, int16_t> modes[] = {
        {"normal", 0}, {"edge-only", 1}, {"overlay-edge", 2}};
    for (const auto& [name, value] : modes) {
        EXPECT_EQ(ParseMode(name), value) << name;
    }
}

// Goes through whole lines, not a parser of its own, so it covers both the option and its names.
TEST(KrfhostCommandLine, PlanesNameWhatTheInputsPlanesAre) {
    const std::pair<const char*, PlaneKind> kinds[] = {{"grey", PlaneKind::grey},
                                                       {"rgb", PlaneKind::rgb},
                                                       {"cmyk", PlaneKind::cmyk},
                                                       {"lab", PlaneKind::lab},
                                                       {"multichannel", PlaneKind::multichannel},
                                                       {"duotone", PlaneKind::duotone}};
    for (const auto& [name, kind] : kinds) {
        EXPECT_EQ(
            ParseCommandLine(Words({"smooth", "a.pam", "b.pam", "--planes", name})).smooth.planes,
            kind)
            << name;
    }
    EXPECT_EQ(ParseCommandLine(Words({"smooth", "a.pam", "b.pam", "--planes=lab"})).smooth.planes,
              PlaneKind::lab);
    // Leaving the option out gives no kind at all, which code reading the options can tell apart
    // from each of the six named kinds.
    EXPECT_EQ(ParseCommandLine(Words({"smooth", "a.pam", "b.pam"})).smooth.planes, std::nullopt);
}

TEST(KrfhostCommandLine, ParameterValuesAtTheEdgesOfTheRange) {
    // Both ends of the range, 0.1 and 100, are accepted. A value in tenths takes its single
    // precision form: "0.1" becomes 0.1f widened, while 25.5 or 100 come out exact either way.
    // "0.15" and "99.95" have two decimals and keep the double nearest to the text; rounding these
    // to single precision would fail here. "1e1" shows that an exponent is allowed.
    const std::pair<const char*, double> accepted[] = {{"0.1", static_cast<double>(0.1f)},
                                                       {"100", 100.0},
                                                       {"100.0", 100.0},
                                                       {"3", 3.0},
                                                       {"1e1", 10.0},
                                                       {"25.5", 25.5},
                                                       {"0.15", 0.15},
                                                       {"99.95", 99.95}};
    for (const auto& [text, value] : accepted) {
        EXPECT_EQ(ParseParameterValue("--radius", text), value) << text;
    }
}

TEST(KrfhostCommandLine, MemoryValuesAndUnits) {
    // Units are powers of 1024: 4K is 4096, 2M is 2097152 and 1G is 1073741824. The largest plain
    // number is 2147483647, the maximum of int32_t. 2G would be one more than that, so the product
    // has to be checked against the limit, not just the digits before the unit.
    const std::pair<const char*, int32_t> accepted[] = {
        {"1", 1},        {"500000", 500000}, {"4K", 4096},
        {"2M", 2 << 20}, {"1G", 1 << 30},    {"2147483647", 2147483647}};
    for (const auto& [text, value] : accepted) {
        EXPECT_EQ(ParseMemory(text), value) << text;
    }
}

// Left out, the count stays unset and is not filled with a default here. 1 and 64 are the ends of
// the accepted range; 0 and 65 are refused below.
TEST(KrfhostCommandLine, ThreadCounts) {
    EXPECT_FALSE(ParseCommandLine(Words({"smooth", "a.png", "b.png"})).smooth.threads);
    EXPECT_EQ(
        ParseCommandLine(Words({"smooth", "a.png", "b.png", "--threads", "1"})).smooth.threads, 1);
    EXPECT_EQ(ParseCommandLine(Words({"smooth", "a.png", "b.png", "--threads=64"})).smooth.threads,
              64);
}

// "modules" is a command and "--modules" an option that several commands take, so one line can
// hold both. The about command takes --module as well, which the modules command refuses.
TEST(KrfhostCommandLine, ModulesTakesAFolder) {
    EXPECT_FALSE(ParseCommandLine(Words({"modules"})).modules.modulesFolder);
    const CommandLine line = ParseCommandLine(Words({"modules", "--modules", "dir"}));
    EXPECT_EQ(line.kind, CommandKind::modules);
    EXPECT_EQ(line.modules.modulesFolder, "dir");
    const CommandLine about =
        ParseCommandLine(Words({"about", "--module=x.krf", "--modules", "dir"}));
    EXPECT_EQ(about.kind, CommandKind::about);
    EXPECT_EQ(about.about.module, "x.krf");
    EXPECT_EQ(about.about.modulesFolder, "dir");
    // No words at all count as a request for help, not as an error, and --help works in the place
    // of a command.
    EXPECT_EQ(ParseCommandLine({}).kind, CommandKind::help);
    EXPECT_EQ(ParseCommandLine(Words({"--help"})).kind, CommandKind::help);
}

// The image stands between two options in the full line, so its position is free. With nothing but
// the command, the image is left unset, unlike smooth, which refuses a line without its file
// names.
TEST(KrfhostCommandLine, GuiTakesAnOptionalImageAndItsOptions) {
    const CommandLine bare = ParseCommandLine(Words({"gui"}));
    EXPECT_EQ(bare.kind, CommandKind::gui);
    EXPECT_FALSE(bare.gui.image || bare.gui.modulesFolder || bare.gui.memory);
    const CommandLine full =
        ParseCommandLine(Words({"gui", "--memory=2M", "photo.png", "--modules", "mods"}));
    EXPECT_EQ(full.kind, CommandKind::gui);
    EXPECT_EQ(full.gui.image, "photo.png");
    EXPECT_EQ(full.gui.modulesFolder, "mods");
    EXPECT_EQ(full.gui.memory, 2 * 1024 * 1024);
}

TEST(KrfhostCommandLine, HelpAnywhereBeforeTheEndOfOptionsPrintsTheUsage) {
    // Help wins over faults that would otherwise be reported: the second line has only one file
    // name, and in the third --help stands where the value of --radius should be. The search for
    // help therefore has to come before values are taken or file names counted.
    const std::vector<std::string> help[] = {
        {"smooth", "in.png", "out.png", "--help"},
        {"smooth", "-h", "in.png"},
        {"smooth", "in.png", "--radius", "--help"},
        {"modules", "--help"},
    };
    for (const auto& words : help) {
        EXPECT_EQ(ParseCommandLine(words).kind, CommandKind::help) << words.back();
    }
    // After "--" it is a file name.
    const CommandLine named = ParseCommandLine(Words({"smooth", "--", "--help", "-h"}));
    // "--" itself is dropped, and the two words after it fill the input and the output. Without it
    // this same line would give CommandKind::help.
    EXPECT_EQ(named.kind, CommandKind::smooth);
    EXPECT_EQ(named.smooth.input, "--help");
}

// The words are the whole line, command included. The message is searched for inside the error
// text, so a row fixes the telling words and leaves the rest of the wording free.
struct BadLine {
    std::vector<std::string> words;
    const char* message; // a part of the message the user must see
};

// Shared options land in the nested batch.smooth, and only --image-memory is stored beside it. The
// two memory sizes differ, 3M and 8M, so that a mix-up between them shows.
TEST(KrfhostCommandLine, BatchTakesTheSharedOptionsOfSmoothAndItsImageMemory) {
    const CommandLine line =
        ParseCommandLine(Words({"batch", "--radius", "2.5", "--image-memory=3M", "--action",
                                "a.json", "--threads", "2", "--mask", "m.png", "--memory", "8M"}));
    ASSERT_EQ(line.kind, CommandKind::batch);
    EXPECT_EQ(line.batch.imageMemory, 3 << 20);
    EXPECT_EQ(line.batch.smooth.radius, 2.5);
    EXPECT_EQ(line.batch.smooth.action, "a.json");
    EXPECT_EQ(line.batch.smooth.mask, "m.png");
    EXPECT_EQ(line.batch.smooth.threads, 2);
    EXPECT_EQ(line.batch.smooth.memory, 8 << 20);
    // Batch reads its images from standard input, so no file name may end up here.
    EXPECT_TRUE(line.batch.smooth.input.empty());
    const CommandLine bare = ParseCommandLine(Words({"batch"}));
    EXPECT_EQ(bare.kind, CommandKind::batch);
    EXPECT_FALSE(bare.batch.imageMemory);
    // Compares the whole struct with a default one, which catches any shared option that batch
    // would set by itself.
    EXPECT_EQ(bare.batch.smooth, SmoothOptions{});
}

// Each line must throw a UsageError with the expected text. The rows also fix which fault is
// reported: an unknown option is named as such even when its value is missing, as in "gui
// --threads", and an option known to smooth but not to batch gets a message of its own. An
// exception of another type is not caught here and would end the test at that row.
TEST(KrfhostCommandLine, BadLinesAreRefusedWithTheReason) {
    // Many rows sit one step outside a limit: radius 0.09, threads 65, row padding 4097, rect side
    // 32768. "1e999" overflows a double and is refused as no number, not as out of range. "-3"
    // after --radius is read as its value, not as an option. A rect is empty when top equals
    // bottom, as in 5,0,5,4, or when left lies beyond right, as in 0,9,5,4. An option given twice
    // is refused even with the same value.
    const BadLine cases[] = {
        {Words({"smoothe", "a.png", "b.png"}), "unknown command 'smoothe'"},
        {Words({"gui", "a.png", "b.png"}), "unexpected argument 'b.png'"},
        {Words({"gui", "--radius", "3"}), "unknown option '--radius'"},
        {Words({"gui", "--memory", "0"}), "--memory must be from 1 byte"},
        {Words({"smooth", "a.png"}), "needs an input and an output"},
        {Words({"smooth", "a.png", "b.png", "c.png"}), "unexpected argument 'c.png'"},
        {Words({"smooth", "a.png", "b.png", "--radios", "3"}), "unknown option '--radios'"},
        {Words({"smooth", "a.png", "b.png", "-r", "3"}), "unknown option '-r'"},
        {Words({"smooth", "a.png", "b.png", "--radius"}), "--radius needs a value"},
        {Words({"smooth", "a.png", "b.png", "--bogus"}), "unknown option '--bogus'"},
        {Words({"smooth", "a.png", "b.png", "--bogus=1"}), "unknown option '--bogus'"},
        {Words({"modules", "--module"}), "unknown option '--module'"},
        {Words({"gui", "--threads"}), "unknown option '--threads'"},
        {Words({"smooth", "a.png", "b.png", "--radius", "abc"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", "3x"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", " 3"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", "nan"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", "inf"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", "1e999"}), "--radius needs a number"},
        {Words({"smooth", "a.png", "b.png", "--radius", "0.09"}), "between 0.1 and 100.0"},
        {Words({"smooth", "a.png", "b.png", "--radius", "-3"}), "between 0.1 and 100.0"},
        {Words({"smooth", "a.png", "b.png", "--threshold", "100.01"}), "between 0.1 and 100.0"},
        {Words({"smooth", "a.png", "b.png", "--threshold", "0"}), "between 0.1 and 100.0"},
        {Words({"smooth", "a.png", "b.png", "--radius", "3", "--radius", "4"}), "given twice"},
        {Words({"smooth", "a.png", "b.png", "--quality", "best"}), "low, medium or high"},
        {Words({"smooth", "a.png", "b.png", "--quality", "LOW"}), "low, medium or high"},
        {Words({"smooth", "a.png", "b.png", "--mode", "edges"}), "normal, edge-only or"},
        {Words({"smooth", "a.png", "b.png", "--planes", "CMYK"}),
         "--planes must be grey, rgb, cmyk, lab, multichannel or duotone, not 'CMYK'"},
        {Words({"smooth", "a.png", "b.png", "--planes", "hsl"}), "not 'hsl'"},
        {Words({"smooth", "a.png", "b.png", "--planes", "lab", "--planes", "lab"}), "given twice"},
        {Words({"smooth", "a.png", "b.png", "--rect", "1,2,3"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "1,2,3,4,5"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "1,2,3,"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "-1,2,3,4"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "0,0,32768,4"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "a,b,c,d"}), "TOP,LEFT,BOTTOM,RIGHT"},
        {Words({"smooth", "a.png", "b.png", "--rect", "5,0,5,4"}), "is empty"},
        {Words({"smooth", "a.png", "b.png", "--rect", "0,9,5,4"}), "is empty"},
        {Words({"smooth", "a.png", "b.png", "--threads", "0"}), "from 1 to 64"},
        {Words({"smooth", "a.png", "b.png", "--threads", "65"}), "from 1 to 64"},
        {Words({"smooth", "a.png", "b.png", "--threads", "two"}), "from 1 to 64"},
        {Words({"smooth", "a.png", "b.png", "--threads", "-1"}), "from 1 to 64"},
        {Words({"smooth", "a.png", "b.png", "--memory", "0"}), "from 1 byte"},
        {Words({"smooth", "a.png", "b.png", "--memory", "2147483648"}), "from 1 byte"},
        {Words({"smooth", "a.png", "b.png", "--memory", "2G"}), "from 1 byte"},
        {Words({"smooth", "a.png", "b.png", "--memory", "-5"}), "number of bytes"},
        {Words({"smooth", "a.png", "b.png", "--memory", "12MB"}), "number of bytes"},
        {Words({"smooth", "a.png", "b.png", "--memory", "1.5M"}), "number of bytes"},
        {Words({"smooth", "a.png", "b.png", "--mask="}), "--mask needs a file name"},
        {Words({"batch", "a.png"}), "batch reads its images from standard input"},
        {Words({"batch", "--dialog"}), "option --dialog does not apply to batch"},
        {Words({"batch", "--record", "a.json"}), "option --record does not apply to batch"},
        {Words({"batch", "--display-dump", "d"}), "--display-dump does not apply to batch"},
        {Words({"batch", "--times", "t.json"}), "option --times does not apply to batch"},
        {Words({"batch", "--serve-log", "l.tsv"}), "--serve-log does not apply to batch"},
        {Words({"batch", "--image-memory", "0"}), "--image-memory must be from 1 byte"},
        {Words({"batch", "--image-memory"}), "--image-memory needs a value"},
        {Words({"batch", "--image-memory=1M", "--image-memory", "2M"}), "given twice"},
        {Words({"smooth", "a.png", "b.png", "--image-memory", "1M"}), "unknown option"},
        {Words({"modules", "--modules"}), "--modules needs a value"},
        {Words({"modules", "extra"}), "unexpected argument 'extra'"},
        {Words({"modules", "--radius", "3"}), "unknown option '--radius'"},
        {Words({"path-options", "--mask"}), "unexpected argument '--mask'"},
        {Words({"smooth", "a.png", "b.png", "--dialog=yes"}), "--dialog takes no value"},
        {Words({"smooth", "a.png", "b.png", "--dialog", "--dialog"}), "given twice"},
        {Words({"about", "extra"}), "unexpected argument 'extra'"},
        {Words({"about", "--radius", "3"}), "unknown option '--radius'"},
        {Words({"about", "--module"}), "--module needs a value"},
        {Words({"smooth", "a.png", "b.png", "--row-padding", "4097"}), "from 0 to 4096"},
        {Words({"smooth", "a.png", "b.png", "--row-padding", "-1"}), "from 0 to 4096"},
        {Words({"smooth", "a.png", "b.png", "--misalign", "64"}), "from 0 to 63"},
        {Words({"smooth", "a.png", "b.png", "--misalign", "x"}), "from 0 to 63"},
        {Words({"smooth", "a.png", "b.png", "--fail-allocations-after", "-1"}), "from 0 to"},
        {Words({"smooth", "a.png", "b.png", "--fail-display", "0"}), "from 1 to"},
        {Words({"smooth", "a.png", "b.png", "--max-request", "0"}), "from 1 byte"},
        {Words({"smooth", "a.png", "b.png", "--max-request", "lots"}), "number of bytes"},
        {Words({"smooth", "a.png", "b.png", "--fail-advance-state", "0"}), "from 1 to"},
        {Words({"smooth", "a.png", "b.png", "--fail-advance-state", "2:0"}), "other than 0"},
        {Words({"smooth", "a.png", "b.png", "--fail-advance-state", "2:32768"}), "other than 0"},
        {Words({"smooth", "a.png", "b.png", "--fail-advance-state", "2:"}), "other than 0"},
        {Words({"smooth", "a.png", "b.png", "--fail-advance-state", ":5"}), "from 1 to"},
        {Words({"smooth", "a.png", "b.png", "--misalign", "1", "--misalign", "2"}), "given twice"},
        {Words({"smooth", "a.png", "b.png", "--serve-log="}), "--serve-log needs a file name"},
    };
    for (const BadLine& bad : cases) {
        // Rows have no names, so the joined words identify the row in a failure message.
        std::string joined;
        for (const auto& word : bad.words) {
            joined += word + " ";
        }
        try {
            ParseCommandLine(bad.words);
            // Reached only when nothing was thrown. The failure is recorded without leaving the
            // loop, so the remaining rows are still tried.
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& error) {
            // find returns npos when the expected part is absent, and the actual text is then
            // printed beside the line.
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos)
                << joined << "-> " << error.what();
            EXPECT_EQ(error.Status(), ExitStatus::usageError);
        }
    }
}

// The table scripts use to know which words to convert as file names. Each option it lists is
// one the smooth command takes; a path option refuses an empty value as a missing file name,
// a plain value never does.
TEST(KrfhostCommandLine, PathOptionsSayWhichOptionsNameFiles) {
    EXPECT_EQ(ParseCommandLine(Words({"path-options"})).kind, CommandKind::pathOptions);
    // The text is compared exactly, one "name kind" pair on each line in alphabetical order, so a
    // new smooth option needs its line here at the right place. --image-memory is absent because
    // smooth refuses it.
    EXPECT_EQ(OptionKindsText(), "--action path\n"
                                 "--dialog flag\n"
                                 "--display-dump path\n"
                                 "--fail-advance-state value\n"
                                 "--fail-allocations-after value\n"
                                 "--fail-display value\n"
                                 "--mask path\n"
                                 "--max-request value\n"
                                 "--memory value\n"
                                 "--misalign value\n"
                                 "--mode value\n"
                                 "--module path\n"
                                 "--modules path\n"
                                 "--planes value\n"
                                 "--quality value\n"
                                 "--radius value\n"
                                 "--record path\n"
                                 "--rect value\n"
                                 "--row-padding value\n"
                                 "--serve-log path\n"
                                 "--threads value\n"
                                 "--threshold value\n"
                                 "--times path\n");
    // Reads the table back to hold it against the parser: the comparison above fixes the text, but
    // not that the kinds agree with what parsing does.
    std::istringstream table(OptionKindsText());
    std::string name;
    std::string kind;
    // Extraction splits at white space, so each round takes one name and its kind, and the loop
    // ends when no full pair is left.
    while (table >> name >> kind) {
        try {
            // Adding "=" attaches an empty value, for example "--mask=". Without the "=", the
            // option would be refused for lacking a value, which would not tell a path from a
            // plain value.
            ParseCommandLine({"smooth", "a.png", "b.png", name + "="});
            ADD_FAILURE() << name << " takes an empty value";
        } catch (const UsageError& error) {
            const bool missingFile =
                std::string(error.what()).find("needs a file name") != std::string::npos;
            // Holds in both directions: a path must be refused as a missing file name, and a value
            // or flag must be refused for some other reason.
            EXPECT_EQ(missingFile, kind == "path") << name << ": " << error.what();
            // Needed beside the check above, which an unknown option listed as a value or a flag
            // would pass, since its message does not mention a file name either.
            EXPECT_EQ(std::string(error.what()).find("unknown option"), std::string::npos) << name;
        }
    }
}

} // namespace
