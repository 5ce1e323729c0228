// krfhost.exe as a difficult host for the real module, over the sample photograph, a grey image
// and an image with alpha: buffers laid out otherwise give the same bytes, and every refusal and
// failure ends the run with the code named, exit 1 and no output. Failures are placed by the
// numbers of the requests a plain run makes, as its serve log lists them, never by bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/program/TextEncoding.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

using veltane::host::Image8;

namespace {

struct Picture {
    const char* name;
    int32_t channels;     // 0: the sample photograph
    const char* memory;   // small enough for several requests
    int32_t colourPlanes; // the planes the run requests
};

// One line of the serve log.
struct ServedLine {
    std::string request;
    std::vector<std::string> fields;

    int32_t Number() const {
        return request == "start" || request == "continue" ? 0 : std::stoi(request);
    }
};

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, separator);) {
        fields.push_back(field);
    }
    return fields;
}

std::vector<ServedLine> ReadServeLog(const std::string& fileName) {
    std::stringstream text(ReadBytes(fileName));
    std::vector<ServedLine> lines;
    std::string line;
    std::getline(text, line); // the header
    while (std::getline(text, line)) {
        std::vector<std::string> fields = Split(line, '\t');
        EXPECT_EQ(fields.size(), 14u) << line;
        lines.push_back({fields.empty() ? "" : fields[0], fields});
    }
    return lines;
}

// The bytes a rectangle "top,left,bottom,right" of planes "first-last" needs.
int64_t RectBytes(const std::string& rect, const std::string& planes) {
    if (rect == "-") {
        return 0;
    }
    const std::vector<std::string> sides = Split(rect, ',');
    const std::vector<std::string> range = Split(planes, '-');
    return int64_t(std::stoi(sides[2]) - std::stoi(sides[0])) *
           (std::stoi(sides[3]) - std::stoi(sides[1])) *
           (std::stoi(range.at(1)) - std::stoi(range.at(0)) + 1);
}

int64_t LineBytes(const ServedLine& line) {
    return RectBytes(line.fields[1], line.fields[2]) + RectBytes(line.fields[3], line.fields[4]) +
           RectBytes(line.fields[5], line.fields[6]);
}

// The module's own requests of a run, from its serve log.
int32_t ModuleRequests(const std::vector<ServedLine>& lines) {
    int32_t count = 0;
    for (const ServedLine& line : lines) {
        count += line.Number() > 0 ? 1 : 0;
    }
    return count;
}

class DifficultHostRun : public testing::TestWithParam<Picture> {
protected:
    DifficultHostRun() {
        const Picture& picture = GetParam();
        if (picture.channels == 0) {
            std::filesystem::copy_file(PathFromUtf8(VELTANE_SAMPLE_IMAGE),
                                       folder.Path() / "in.png");
        } else {
            WriteImage(TestPicture(96, 64, picture.channels, 3), folder.File("in.png"));
        }
    }

    HostOutcome Smooth(const std::string& output, const std::vector<std::string>& options) const {
        std::vector<std::string> arguments = {"smooth", folder.File("in.png"), folder.File(output),
                                              "--memory", GetParam().memory};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunKrfhost(arguments);
    }

    // A plain run with its serve log: the output every other run is compared with, and the
    // requests it made.
    std::vector<ServedLine> PlainRun() {
        const HostOutcome plain = Smooth("plain.png", {"--serve-log", folder.File("plain.tsv")});
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
        const std::vector<ServedLine> lines = ReadServeLog(folder.File("plain.tsv"));
        EXPECT_GE(ModuleRequests(lines), 2) << "the fixture must make several requests";
        return lines;
    }

    // A run that must fail: exit 1, the words in the message, no output beside the files that
    // were there, nothing of a crash.
    void ExpectRefusedRun(const std::vector<std::string>& options,
                          const std::vector<std::string>& words) const {
        std::vector<std::string> before = folder.Names();
        std::erase(before, "log.tsv");
        const HostOutcome outcome = Smooth("out.png", options);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        for (const std::string& word : words) {
            EXPECT_NE(outcome.err.find(word), std::string::npos)
                << "'" << word << "' missing from: " << outcome.err;
        }
        EXPECT_EQ(outcome.err.find("crashed"), std::string::npos) << outcome.err;
        std::vector<std::string> after = folder.Names();
        std::erase(after, "log.tsv");
        EXPECT_EQ(after, before) << "no output, no temporary file";
    }

    ScratchFolder folder;
};

struct ShapeOptions {
    int32_t rowPadding;
    int32_t misalign; // -1: where the allocator puts it
};

TEST_P(DifficultHostRun, BuffersLaidOutOtherwiseGiveTheSameBytesAndTheLogShowsTheirShape) {
    PlainRun();
    const std::string plain = ReadBytes(folder.File("plain.png"));
    const ShapeOptions shapes[] = {{1, -1}, {4096, -1}, {0, 0}, {0, 63}, {7, 13}};
    for (const ShapeOptions& shape : shapes) {
        std::vector<std::string> options = {"--serve-log", folder.File("log.tsv")};
        if (shape.rowPadding > 0) {
            options.insert(options.end(), {"--row-padding", std::to_string(shape.rowPadding)});
        }
        if (shape.misalign >= 0) {
            options.insert(options.end(), {"--misalign", std::to_string(shape.misalign)});
        }
        const std::string name = "padding " + std::to_string(shape.rowPadding) + ", misalign " +
                                 std::to_string(shape.misalign);
        const HostOutcome outcome = Smooth("shaped.png", options);
        ASSERT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(folder.File("shaped.png")), plain) << name;
        const std::vector<ServedLine> lines = ReadServeLog(folder.File("log.tsv"));
        ASSERT_FALSE(lines.empty());
        for (const ServedLine& line : lines) {
            ASSERT_EQ(line.fields[7], "0") << name;
            // Source and destination: stride = pixels of the row + padding; the mask is not asked.
            for (const int field : {1, 3}) {
                const std::vector<std::string> sides = Split(line.fields[size_t(field)], ',');
                const int32_t rowBytes =
                    (std::stoi(sides[3]) - std::stoi(sides[1])) * GetParam().colourPlanes;
                const size_t column = field == 1 ? 8 : 10;
                EXPECT_EQ(line.fields[column], std::to_string(rowBytes + shape.rowPadding))
                    << name << ": " << line.request;
                if (shape.misalign >= 0) {
                    EXPECT_EQ(line.fields[column + 1], std::to_string(shape.misalign))
                        << name << ": " << line.request;
                }
            }
            EXPECT_EQ(line.fields[12], "-");
        }
    }
}

TEST_P(DifficultHostRun, EachFailedAdvanceStateRequestEndsTheRunWithItsCode) {
    const int32_t requests = ModuleRequests(PlainRun());
    struct Failure {
        int32_t request;
        std::string code; // empty: the default
        std::string named;
    };
    const Failure failures[] = {{1, "", "error (-1)"},
                                {2, "-108", "out of memory (-108)"},
                                {requests, "7", "error (7)"},
                                {requests, "-32768", "error (-32768)"}};
    for (const Failure& failure : failures) {
        const std::string value =
            std::to_string(failure.request) + (failure.code.empty() ? "" : ":" + failure.code);
        SCOPED_TRACE(value);
        ExpectRefusedRun({"--fail-advance-state", value, "--serve-log", folder.File("log.tsv")},
                         {"the module's continue step failed: " + failure.named,
                          "advance-state request " + std::to_string(failure.request) + " with " +
                              (failure.code.empty() ? "-1" : failure.code)});
        // The log ends with the failed request, answered with the code.
        const std::vector<ServedLine> lines = ReadServeLog(folder.File("log.tsv"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().Number(), failure.request);
        EXPECT_EQ(lines.back().fields[7], failure.code.empty() ? "-1" : failure.code);
    }
    // A request the run never makes fails nothing.
    const HostOutcome beyond =
        Smooth("beyond.png", {"--fail-advance-state", std::to_string(requests + 1)});
    ASSERT_EQ(beyond.exitCode, 0) << beyond.err;
    EXPECT_EQ(ReadBytes(folder.File("beyond.png")), ReadBytes(folder.File("plain.png")));
}

TEST_P(DifficultHostRun, ARequestOverTheLimitIsRefusedAsOutOfMemory) {
    const std::vector<ServedLine> lines = PlainRun();
    int64_t largest = 0;
    int32_t largestRequest = 0;
    for (const ServedLine& line : lines) {
        if (LineBytes(line) > largest) {
            largest = LineBytes(line);
            largestRequest = line.Number();
        }
    }
    ASSERT_GT(largestRequest, 0) << "a band is the largest request";
    const HostOutcome enough = Smooth("enough.png", {"--max-request", std::to_string(largest)});
    ASSERT_EQ(enough.exitCode, 0) << enough.err;
    EXPECT_EQ(ReadBytes(folder.File("enough.png")), ReadBytes(folder.File("plain.png")));
    for (const int64_t limit : {largest - 1, int64_t(1)}) {
        SCOPED_TRACE(limit);
        ExpectRefusedRun({"--max-request", std::to_string(limit)},
                         {"failed: out of memory (-108)", "with -108: its rectangles need",
                          "more than --max-request " + std::to_string(limit)});
    }
}

// Every allocation of the utility library failed in turn, up to the first run that needs no
// more: each ends with out of memory, the first that succeeds writes the plain run's bytes.
TEST_P(DifficultHostRun, EachAllocationOfTheUtilityLibraryFailedInTurn) {
    PlainRun();
    for (int32_t allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        ASSERT_LT(allowed, 64) << "the run keeps allocating";
        const std::vector<std::string> before = folder.Names();
        const HostOutcome outcome =
            Smooth("out.png", {"--fail-allocations-after", std::to_string(allowed)});
        if (outcome.exitCode == 0) {
            EXPECT_GT(allowed, 0) << "the module allocates something";
            EXPECT_EQ(ReadBytes(folder.File("out.png")), ReadBytes(folder.File("plain.png")));
            break;
        }
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("out of memory (-108); the utility library refused"),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("(--fail-allocations-after " + std::to_string(allowed) + ")"),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(folder.Names(), before);
    }
}

// A batch run displays nothing, so a failing display changes nothing.
TEST_P(DifficultHostRun, AFailingDisplayLeavesABatchRunAsItWas) {
    PlainRun();
    const HostOutcome outcome = Smooth("out.png", {"--fail-display", "1"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ReadBytes(folder.File("out.png")), ReadBytes(folder.File("plain.png")));
}

INSTANTIATE_TEST_SUITE_P(Pictures, DifficultHostRun,
                         testing::Values(Picture{"sample", 0, "4M", 3},
                                         Picture{"grey", 1, "600000", 1},
                                         Picture{"rgbWithAlpha", 4, "600000", 3}),
                         [](const testing::TestParamInfo<Picture>& info) {
                             return std::string(info.param.name);
                         });

// The serve log may not take the place of the run's own files.
TEST(DifficultHostRunFiles, AServeLogThatNamesAnotherFileOfTheRunIsRefused) {
    ScratchFolder folder;
    WriteImage(TestPicture(24, 18, 3), folder.File("in.png"));
    const std::string input = ReadBytes(folder.File("in.png"));
    for (const char* name : {"in.png", "out.png", "times.json"}) {
        const HostOutcome outcome =
            RunKrfhost({"smooth", folder.File("in.png"), folder.File("out.png"), "--times",
                        folder.File("times.json"), "--serve-log", folder.File(name)});
        EXPECT_EQ(outcome.exitCode, 1) << name;
        EXPECT_NE(outcome.err.find("the log would overwrite it"), std::string::npos) << outcome.err;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"in.png"}) << name;
        EXPECT_EQ(ReadBytes(folder.File("in.png")), input);
    }
}

} // namespace
