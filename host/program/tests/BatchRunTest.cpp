// krfhost batch over tiny images of every kind, compared byte for byte with krfhost smooth of
// each; damaged jobs among good ones, a crashing module, and images that must not inherit the
// module's values from the one before.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/core/FilterModule.h"
#include "host/program/BatchWorker.h"
#include "host/program/ImageFiles.h"
#include "host/program/ImageRun.h"
#include "host/program/ModuleChoice.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

using Json = nlohmann::json;
using veltane::host::Image8;

namespace {

// 23 x 17 is 391 pixels, reported as 0.000391 megapixels. Neither side is a multiple of 8, so
// JPEG's blocks reach past the right and bottom edges.
constexpr int32_t width = 23;
constexpr int32_t height = 17;

// Builds one job with full file names. Dumping without an indent keeps it on one line and escapes
// the backslashes of the paths. Without a format the field is left out, not written as null.
std::string JobLine(const ScratchFolder& folder, const std::string& in, const std::string& out,
                    const char* format = nullptr) {
    Json job = {{"input", folder.File(in)}, {"output", folder.File(out)}};
    if (format != nullptr) {
        job["format"] = format;
    }
    return job.dump() + "\n";
}

// Parses the worker's whole output. A line that is not JSON, even a blank one, throws and so fails
// the test: nothing else may be printed among the results.
std::vector<Json> Lines(const std::string& out) {
    std::vector<Json> lines;
    std::istringstream text(out);
    std::string line;
    while (std::getline(text, line)) {
        lines.push_back(Json::parse(line));
    }
    return lines;
}

// The options hold for the whole run, while files and formats come with each job. The jobs go in
// as one text, and the outcome is looked at once the worker has ended.
HostOutcome Batch(const std::vector<std::string>& options, const std::string& jobs) {
    std::vector<std::string> arguments = {"batch"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunKrfhostWithInput(arguments, jobs);
}

HostOutcome Smooth(const std::string& in, const std::string& out,
                   const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"smooth", in, out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunKrfhost(arguments);
}

// What smooth says of a failure, without its prefix and line end.
std::string SmoothReason(const HostOutcome& outcome) {
    const std::string prefix = "krfhost: ";
    // The last prefix counts, so earlier messages that begin the same way are passed over.
    const size_t start = outcome.err.rfind(prefix);
    // 6 + 3 = 9 is the length of the prefix and must change with it. Without a prefix the whole
    // text is kept, so that a failed comparison shows it.
    std::string reason =
        start == std::string::npos ? outcome.err : outcome.err.substr(start + 6 + 3);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason;
}

// The space in "Rds " belongs to the four-character key. The last test relies on these values
// giving a different picture from a run without the action.
const char* const radiusThirtyAction = R"({
  "format": "krfhost action", "version": 1,
  "event": {"class": "Fltr", "id": "Vltn"}, "playInfo": 0,
  "descriptor": [
    {"key": "Rds ", "type": "doub", "value": 30.0},
    {"key": "VlQy", "type": "enum", "enumType": "VlQy", "value": "VQMd"},
    {"key": "VlMd", "type": "enum", "enumType": "VlMd", "value": "VMOv"}
  ]
})";

// The file smooth writes for job `index`: its format can only come from the extension.
std::string ReferenceName(size_t index, const char* extension, const char* format) {
    // Job 5 writes out5.out with format png and is compared with smooth5.png; job 7 writes
    // out7.png with format jpg and is compared with smooth7.jpg.
    return "smooth" + std::to_string(index) + "." + (format != nullptr ? format : extension);
}

struct SharedOptions {
    const char* name;
    std::vector<std::string> options; // "ACTION" stands for the action file's name
};

class KrfhostBatchEquality : public testing::TestWithParam<SharedOptions> {};

// Every kind of image into every format, once through overlapping stages and once one image
// after the other, equal to smooth of the same image with the same options.
TEST_P(KrfhostBatchEquality, EveryOutputEqualsSmoothOfTheSameImage) {
    ScratchFolder folder;
    WriteBytes(folder.File("action.json"), radiusThirtyAction);
    std::vector<std::string> options;
    // The action file's full name is known only once the scratch folder exists, which is after the
    // table of parameters was built; hence the placeholder.
    for (const std::string& option : GetParam().options) {
        options.push_back(option == "ACTION" ? folder.File("action.json") : option);
    }
    struct Job {
        int channels;
        const char* extension;
        const char* format; // the job's "format", or null
    };
    // Channel counts from one to four. In two rows the format contradicts or replaces the
    // extension: out7.png has to hold a JPEG.
    const Job jobs[] = {{1, "png", nullptr}, {2, "bmp", nullptr}, {3, "jpg", nullptr},
                        {4, "tga", nullptr}, {3, "png", nullptr}, {4, "out", "png"},
                        {1, "jpg", nullptr}, {4, "png", "jpg"}};
    std::string lines;
    std::vector<std::string> names;
    for (size_t index = 0; index < std::size(jobs); ++index) {
        const std::string in = "in" + std::to_string(index) + ".png";
        // Each job's picture gets a number of its own, so that results swapped between jobs do not
        // pass as equal.
        WriteImage(TestPicture(width, height, jobs[index].channels, uint32_t(index + 1)),
                   folder.File(in));
        names.push_back("out" + std::to_string(index) + "." + jobs[index].extension);
        lines += JobLine(folder, in, names.back(), jobs[index].format);
        // smooth chooses the format by the extension alone.
        const std::string reference =
            ReferenceName(index, jobs[index].extension, jobs[index].format);
        const HostOutcome single = Smooth(folder.File(in), folder.File(reference), options);
        ASSERT_EQ(single.exitCode, 0) << single.err;
    }
    // The empty string stands for the option left out, which lets the stages overlap; 1 is the run
    // that takes one image after the other. Both are held against the same references.
    for (const char* memory : {"", "1"}) {
        std::vector<std::string> batchOptions = options;
        if (*memory != '\0') {
            batchOptions.insert(batchOptions.end(), {"--image-memory", memory});
        }
        const HostOutcome batch = Batch(batchOptions, lines);
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        const std::vector<Json> results = Lines(batch.out);
        // One line more than there are jobs, for the ready line. It has to stop the test here,
        // because the lines are indexed below.
        ASSERT_EQ(results.size(), std::size(jobs) + 1) << batch.out;
        EXPECT_EQ(results[0], Json({{"ready", true}}));
        for (size_t index = 0; index < std::size(jobs); ++index) {
            // Results must come in the order of the jobs, even when several images are under way.
            const Json& result = results[index + 1];
            EXPECT_EQ(result["input"], folder.File("in" + std::to_string(index) + ".png"));
            EXPECT_EQ(result["ok"], true) << result.dump();
            EXPECT_DOUBLE_EQ(result["megapixels"].get<double>(), width * height / 1e6);
            EXPECT_GE(result["seconds"].get<double>(), 0.0);
            const std::string reference =
                ReferenceName(index, jobs[index].extension, jobs[index].format);
            // Whole files are compared, not pixels, so the coding must agree as well as the
            // filtering.
            EXPECT_EQ(ReadBytes(folder.File(names[index])), ReadBytes(folder.File(reference)))
                << names[index] << " with image memory '" << memory << "'";
            // Otherwise the second round could find the first round's file and pass without having
            // written one.
            std::filesystem::remove(folder.Path() / names[index]);
        }
    }
}

// The rows ask that batch and smooth agree, not what the result is. Whether the action's radius of
// 30 or the option's 2 wins is not settled here.
INSTANTIATE_TEST_SUITE_P(
    Options, KrfhostBatchEquality,
    testing::Values(SharedOptions{"leftOut", {}},
                    SharedOptions{"given",
                                  {"--radius", "5.5", "--threshold", "12", "--quality", "medium",
                                   "--mode", "edge-only"}},
                    SharedOptions{"action", {"--action", "ACTION"}},
                    SharedOptions{"actionAndOption", {"--action", "ACTION", "--radius", "2"}},
                    SharedOptions{"rectThreadsAndMemory",
                                  {"--rect", "2,3,15,20", "--threads", "2", "--memory", "2M"}}),
    [](const testing::TestParamInfo<SharedOptions>& info) { return std::string(info.param.name); });

// A job that fails says why, as smooth would, and the worker goes on with the rest.
TEST(KrfhostBatch, FailedJobsAreReportedInOrderAndTheOthersWritten) {
    ScratchFolder folder;
    WriteImage(TestPicture(width, height, 3), folder.File("good.png"));
    const std::string good = ReadBytes(folder.File("good.png"));
    // Half of a real PNG still begins with a valid signature, so it fails later in the reading
    // than the plain text below.
    WriteBytes(folder.File("cut.png"), good.substr(0, good.size() / 2));
    WriteBytes(folder.File("text.png"), "not an image at all");
    struct Bad {
        std::string in, out;
    };
    // Two inputs that cannot be decoded, one that is not there, one output folder that is not
    // there and one extension that names no supported format.
    const Bad bad[] = {{"cut.png", "cut-out.png"},
                       {"text.png", "text-out.png"},
                       {"missing.png", "missing-out.png"},
                       {"good.png", "no-such-folder/out.png"},
                       {"good.png", "good.gif"}};
    std::string jobs = JobLine(folder, "good.png", "first.png");
    for (const Bad& job : bad) {
        jobs += JobLine(folder, job.in, job.out);
    }
    // A line that is no job, then an empty line. The first gets a result, the second none.
    jobs += "this is no job\n\n";
    jobs += JobLine(folder, "good.png", "last.jpg");
    const HostOutcome batch = Batch({}, jobs);
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<Json> results = Lines(batch.out);
    // The ready line, first.png, five failures, the line that is no job and last.jpg make nine. A
    // tenth would mean that the empty line had been answered.
    ASSERT_EQ(results.size(), 1 + 1 + std::size(bad) + 1 + 1) << batch.out;
    EXPECT_EQ(results[1]["ok"], true);
    for (size_t index = 0; index < std::size(bad); ++index) {
        const Json& result = results[2 + index];
        // The same job run alone gives the expected reason, so the messages may be reworded
        // without touching this test, as long as both commands say the same.
        const HostOutcome single =
            Smooth(folder.File(bad[index].in), folder.File(bad[index].out), {});
        ASSERT_NE(single.exitCode, 0);
        EXPECT_EQ(result["input"], folder.File(bad[index].in));
        EXPECT_EQ(result["ok"], false);
        EXPECT_EQ(result["reason"], SmoothReason(single)) << result.dump();
    }
    EXPECT_EQ(results[2 + std::size(bad)],
              Json({{"input", nullptr},
                    {"ok", false},
                    {"reason", "the job is not a JSON object on one line"}}));
    EXPECT_EQ(results.back()["ok"], true);
    // The good ones written, nothing of the failed ones, no temporary file left.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"cut.png", "first.png", "good.png",
                                                        "last.jpg", "text.png"}));
}

TEST(KrfhostBatch, AModuleCrashEndsTheWorkerWithItsOwnStatusAfterTheJobsLine) {
    ScratchFolder folder;
    // The copy lies in the scratch folder, so its name appears in the list of files at the end.
    std::filesystem::copy_file(BuiltProgramsFolder() / L"faulty" / L"FAULTC.KRF",
                               folder.Path() / L"FAULTC.KRF");
    WriteImage(TestPicture(width, height, 3), folder.File("good.png"));
    WriteBytes(folder.File("text.png"), "not an image at all");
    // The first job fails before the filter is needed, the second crashes the module, and the
    // third must never be started.
    const std::string jobs = JobLine(folder, "text.png", "a.png") +
                             JobLine(folder, "good.png", "b.png") +
                             JobLine(folder, "good.png", "c.png");
    const std::vector<std::string> module = {"--module", folder.File("FAULTC.KRF")};
    const HostOutcome batch = Batch(module, jobs);
    EXPECT_EQ(batch.exitCode, moduleCrashedStatus) << batch.err;
    const std::vector<Json> results = Lines(batch.out);
    // Ready, the unreadable text and the crash. No line for c.png tells a caller that this job was
    // not done.
    ASSERT_EQ(results.size(), 3u) << batch.out;
    EXPECT_EQ(results[0], Json({{"ready", true}}));
    EXPECT_EQ(results[1]["ok"], false);
    // The earlier failure must already be out when the process ends; a result still held back
    // would be lost with it.
    EXPECT_EQ(results[1]["input"], folder.File("text.png"));
    const HostOutcome single = Smooth(folder.File("good.png"), folder.File("b.png"), module);
    EXPECT_EQ(single.exitCode, 1);
    // The crash line is made by a separate path that does not allocate, yet it must read like an
    // ordinary failure with the reason smooth gives.
    EXPECT_EQ(results[2], Json({{"input", folder.File("good.png")},
                                {"ok", false},
                                {"reason", SmoothReason(single)}}));
    // Pins the words themselves. The comparison above would also hold if both commands reported
    // the same wrong text.
    EXPECT_EQ(SmoothReason(single),
              "the module crashed: exception C0000005 in ENTRYPOINT during Continue");
    // Neither b.png nor a temporary file may be left by the crash, in batch or in smooth.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"FAULTC.KRF", "good.png", "text.png"}));
}

TEST(KrfhostBatch, WhatStopsTheWorkerBeforeItsFirstJobEndsItAsSmoothWouldBe) {
    ScratchFolder folder;
    WriteImage(TestPicture(width, height, 3), folder.File("good.png"));
    WriteBytes(folder.File("bad.json"), "{");
    struct Refusal {
        std::vector<std::string> options;
        int status;
    };
    // A module, action or mask file that cannot be used ends with 1, an option that batch refuses
    // with 2.
    const Refusal refusals[] = {
        {{"--module", folder.File("NOPE.KRF")}, 1},
        {{"--action", folder.File("bad.json")}, 1},
        {{"--mask", folder.File("missing.png")}, 1},
        {{"--dialog"}, 2},
    };
    for (const Refusal& refusal : refusals) {
        const HostOutcome batch = Batch(refusal.options, JobLine(folder, "good.png", "o.png"));
        EXPECT_EQ(batch.exitCode, refusal.status) << batch.err;
        // Not even the ready line is printed, so a caller waiting for it sees the output end
        // instead.
        EXPECT_EQ(batch.out, "");
        if (refusal.status == 1) {
            const HostOutcome single =
                Smooth(folder.File("good.png"), folder.File("o.png"), refusal.options);
            // Here the whole error text has to match, prefix and line end included.
            EXPECT_EQ(batch.err, single.err);
        }
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"bad.json", "good.png"}));
}

// In one process, as the worker runs them: the module keeps its values from run to run while it
// is loaded, so a worker that carried a session over would smooth the second image with the
// first one's radius.
TEST(BatchImageFilter, AnImageNeverInheritsTheValuesOfTheOneBefore) {
    ScratchFolder folder;
    WriteBytes(folder.File("action.json"), radiusThirtyAction);
    const Image8 first = TestPicture(width, height, 3, 5);
    const Image8 second = TestPicture(width, height, 3, 6);
    WriteImage(second, folder.File("second.png"));

    const ModuleDescription module = ChooseSmoothingModule(std::nullopt, std::nullopt);
    // Loaded once, outside the function below, and kept for all the runs. Loading it for each
    // image would clear the values the module keeps, and the test could no longer catch a leak.
    const veltane::host::FilterModule loaded = LoadChosenModule(module);
    std::ostringstream messages;
    // One image's way through the worker's steps. The inputs are new for each call and are filled
    // in order: the image first, then the area chosen from it, then the action if there is one.
    // What could still pass from one image to the next is the module's own state.
    const auto filter = [&](const Image8& image, const SmoothOptions& options) {
        JobInputs inputs;
        AcceptImageInput(image, {}, "image", std::nullopt, module, inputs, messages);
        ChooseAreaOf(inputs, options);
        if (options.action) {
            inputs.action = ReadAction(*options.action, module);
        }
        // 8 << 20 is 8388608 bytes, the same budget as the 8M given to smooth below.
        return FilterImage(loaded, inputs, options, 8 << 20, messages);
    };
    SmoothOptions withAction;
    withAction.action = folder.File("action.json");
    SmoothOptions threshold;
    threshold.threshold = 10.0;
    // The same options twice, as the structure for the run in this process and as arguments for
    // the separate one. Both have to be changed together.
    struct Step {
        const char* name;
        SmoothOptions options;
        std::vector<std::string> smoothOptions;
    };
    // With nothing given, all values must start afresh. With a threshold alone, the radius must
    // still not be the 30 left behind.
    const Step seconds[] = {{"optionsLeftOut", {}, {}},
                            {"anotherOptionGiven", threshold, {"--threshold", "10"}}};
    for (const Step& step : seconds) {
        // The picture is thrown away: this run is there to leave the action's values in the
        // module. It is repeated for each step, so that they are always the last ones set.
        filter(first, withAction);
        const Image8 after = filter(second, step.options);
        std::vector<std::string> options = step.smoothOptions;
        options.insert(options.end(), {"--memory", "8M"});
        // A new process has no image before this one, which makes its output the reference. PNG
        // loses nothing, so the pixels can be compared exactly.
        ASSERT_EQ(Smooth(folder.File("second.png"), folder.File("fresh.png"), options).exitCode, 0);
        EXPECT_EQ(after, ReadImage(folder.File("fresh.png"))) << step.name;
        // The control: the first image's values would have made a difference.
        std::vector<std::string> inherited = options;
        // The step's own options stay and the action is added, which is what a leak from the first
        // image would amount to.
        inherited.insert(inherited.end(), {"--action", folder.File("action.json")});
        ASSERT_EQ(Smooth(folder.File("second.png"), folder.File("leak.png"), inherited).exitCode,
                  0);
        EXPECT_NE(after, ReadImage(folder.File("leak.png"))) << step.name;
    }
}

} // namespace
