// Recording an action with krfhost.exe and replaying it.
#include <gtest/gtest.h>

#include "host/program/ActionFile.h"
#include "host/program/tests/EngineDirect.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

using veltane::host::Descriptor;
using veltane::host::Image8;

namespace {

// The host smooths a picture of 20 columns by 14 rows with its parameters taken from an action
// file. The pixels that come out are compared with an earlier run of the host or with the engine
// called directly on the same colour planes. Rectangles are given as top, left, bottom, right, so
// the whole picture is {0, 0, height, width}.
constexpr int32_t width = 20;
constexpr int32_t height = 14;

// The input is in.png in the given folder, so a test must write that picture before it calls this.
// The 8M limit is the same budget as the 8 << 20 handed to the direct engine runs below; change
// both together.
HostOutcome Smooth(const ScratchFolder& folder, const std::string& out,
                   std::vector<std::string> options) {
    std::vector<std::string> arguments = {"smooth", folder.File("in.png"), folder.File(out),
                                          "--memory", "8M"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunKrfhost(arguments);
}

RecordedAction ReadAction(const std::string& file) {
    return ParseActionJson(ReadBytes(file), file);
}

TEST(KrfhostRecordReplay, FinishRecordsTheFourParametersAndAReplayGivesTheSamePixels) {
    ScratchFolder folder;
    WriteImage(TestPicture(width, height, 3), folder.File("in.png"));
    const HostOutcome first =
        Smooth(folder, "first.png",
               {"--radius", "2.5", "--threshold", "12", "--quality", "high", "--mode",
                "overlay-edge", "--record", folder.File("action.json")});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const RecordedAction action = ReadAction(folder.File("action.json"));
    EXPECT_EQ(action.eventClass, FourCharCode("Fltr"));
    EXPECT_EQ(action.eventId, FourCharCode("Vltn"));
    EXPECT_EQ(action.playInfo, 0);
    // "high" is recorded as the code VQHg and "overlay-edge" as VMOv, each under a key equal to
    // its enum type. "Rds " keeps its trailing space because a code has exactly four characters.
    EXPECT_EQ(action.descriptor,
              Descriptor()
                  .AddDouble(FourCharCode("Rds "), 2.5)
                  .AddDouble(FourCharCode("Thsh"), 12.0)
                  .AddEnum(FourCharCode("VlQy"), FourCharCode("VlQy"), FourCharCode("VQHg"))
                  .AddEnum(FourCharCode("VlMd"), FourCharCode("VlMd"), FourCharCode("VMOv")));

    // The replay gets no parameter options, so equal pixels can only come from the action. The
    // recorded values all differ from the defaults 3, 25, 5 and 0, which a host that ignored the
    // action would use. Recording again checks that replaying loses no entry.
    const HostOutcome replay =
        Smooth(folder, "replay.png",
               {"--action", folder.File("action.json"), "--record", folder.File("again.json")});
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(ReadImage(folder.File("replay.png")).pixels,
              ReadImage(folder.File("first.png")).pixels);
    EXPECT_EQ(ReadAction(folder.File("again.json")).descriptor, action.descriptor);
}

struct HandWritten {
    std::string descriptor;        // the action's entries
    std::vector<std::string> more; // options given with --action
    // Radius, threshold, quality as 5, 15 or 40 for low, medium or high, and mode as 0 for normal,
    // 1 for edge-only or 2 for overlay-edge.
    EngineParameters expected;
    // Each text is the end of one expected warning; an empty list means that there must be no
    // warning.
    std::vector<std::string> notTaken; // keys the host warns about
};

TEST(KrfhostRecordReplay, ActionsAndOptionsTogetherSetTheParameters) {
    // In the second row the recorded radius 2.0 gives way to the option's 1.5, the recorded VQMd
    // stands as 15, and edge-only comes from the options as 1. The threshold is named by neither
    // and stays 25.
    const HandWritten cases[] = {
        // Entries left out keep the module's defaults.
        {R"([{"key": "VlMd", "type": "enum", "enumType": "VlMd", "value": "VMEg"}])",
         {},
         {3.0f, 25.0f, 5, 1},
         {}},
        // An option given replaces the recorded value.
        {R"([{"key": "Rds ", "type": "doub", "value": 2.0},
             {"key": "VlQy", "type": "enum", "enumType": "VlQy", "value": "VQMd"}])",
         {"--radius", "1.5", "--mode", "edge-only"},
         {1.5f, 25.0f, 15, 1},
         {}},
        // The module clamps recorded values to its range and reads unknown codes as defaults.
        {R"([{"key": "Rds ", "type": "doub", "value": 0.01},
             {"key": "Thsh", "type": "doub", "value": 250},
             {"key": "VlMd", "type": "enum", "enumType": "VlMd", "value": "Xxxx"}])",
         {},
         {0.1f, 100.0f, 5, 0},
         {}},
        // Keys the module does not know are passed over, and the host says so.
        {R"([{"key": "Othr", "type": "long", "value": 3},
             {"key": "Thsh", "type": "doub", "value": 8}])",
         {},
         {3.0f, 8.0f, 5, 0},
         {"'Othr' of type 'long'"}},
        // A known key with a type the module does not read keeps the module's value.
        {R"([{"key": "Rds ", "type": "long", "value": 7},
             {"key": "VlQy", "type": "doub", "value": 40}])",
         {},
         {3.0f, 25.0f, 5, 0},
         {"'Rds ' of type 'long'", "'VlQy' of type 'doub'"}},
    };
    for (const HandWritten& c : cases) {
        ScratchFolder folder;
        const Image8 input = TestPicture(width, height, 3);
        WriteImage(input, folder.File("in.png"));
        // The entries are pasted in as raw JSON, so c.descriptor has to be a complete array,
        // brackets included.
        WriteBytes(folder.File("act.json"),
                   R"({"format": "krfhost action", "version": 1,
                       "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 0,
                       "descriptor": )" +
                       c.descriptor + "}");
        std::vector<std::string> options = {"--action", folder.File("act.json")};
        options.insert(options.end(), c.more.begin(), c.more.end());
        const HostOutcome outcome = Smooth(folder, "out.png", options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const EngineRun engine =
            RunEngineDirectly(ColourPlanes(input), {0, 0, height, width}, c.expected, 8 << 20);
        EXPECT_EQ(ColourPlanes(ReadImage(folder.File("out.png"))), engine.output) << c.descriptor;
        // The count catches a surplus warning, which the search for the expected texts below would
        // miss. Searching on from at + 1 steps past the match just counted, so the loop ends.
        size_t warnings = 0;
        for (size_t at = outcome.err.find("warning:"); at != std::string::npos;
             at = outcome.err.find("warning:", at + 1)) {
            ++warnings;
        }
        EXPECT_EQ(warnings, c.notTaken.size()) << outcome.err;
        for (const std::string& key : c.notTaken) {
            EXPECT_NE(
                outcome.err.find("krfhost: warning: the module did not take the entry " + key),
                std::string::npos)
                << outcome.err;
        }
    }
}

// A playInfo of 1 asks for the dialog, yet the run has to finish by itself with exit code 0. The
// radius 2 comes from the action, and the other three values are the defaults 25, 5 and 0.
TEST(KrfhostRecordReplay, AnActionThatAsksForTheDialogStillReplaysWithout) {
    ScratchFolder folder;
    const Image8 input = TestPicture(width, height, 1);
    WriteImage(input, folder.File("in.png"));
    WriteBytes(folder.File("act.json"),
               R"({"format": "krfhost action", "version": 1,
                   "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 1,
                   "descriptor": [{"key": "Rds ", "type": "doub", "value": 2}]})");
    const HostOutcome outcome = Smooth(folder, "out.png", {"--action", folder.File("act.json")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const EngineRun engine =
        RunEngineDirectly(ColourPlanes(input), {0, 0, height, width}, {2.0f, 25.0f, 5, 0}, 8 << 20);
    EXPECT_EQ(ColourPlanes(ReadImage(folder.File("out.png"))), engine.output);
}

} // namespace
