// The batch worker's lines: jobs read, results written, and the crash line made without
// allocating.
#include "host/program/BatchProtocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/program/BatchWorker.h"
#include "host/program/JobError.h"

namespace {

using Json = nlohmann::json;

// One line the parser must accept, with what it has to read from it. The name becomes the test's
// suffix through the generator below, so it has to be unique and made of letters and digits. An
// empty format means the job named none.
struct GoodJob {
    const char* name;
    std::string line;
    std::string input;
    std::string output;
    std::optional<ImageFormat> format;
};

class BatchJobLine : public testing::TestWithParam<GoodJob> {};

TEST_P(BatchJobLine, NamesTheFilesAndTheFormat) {
    // Starts empty, so the value checked at the end can only have been put there by the parser.
    std::optional<std::string> input;
    const BatchJobRequest job = ParseJobLine(GetParam().line, input);
    EXPECT_EQ(job.input, GetParam().input);
    EXPECT_EQ(job.output, GetParam().output);
    EXPECT_EQ(job.format, GetParam().format);
    EXPECT_EQ(input, GetParam().input);
}

// Within the raw strings a double backslash is JSON's escape for one, so the first row's input
// reads back as C:\a.png. That row also shows that the parser does not take a format from the
// extension: the output ends in .tga and the format stays empty. In the bmp row the field is
// reported although the name ends in .png. The accented letter is two UTF-8 bytes that must come
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, BatchJobLine,
    testing::Values(GoodJob{"noFormat", R"({"input": "C:\\a.png", "output": "C:\\b.tga"})",
                            "C:\\a.png", "C:\\b.tga", std::nullopt},
                    GoodJob{"jpg", R"({"output": "o", "format": "jpg", "input": "i"})", "i", "o",
                            ImageFormat::jpeg},
                    GoodJob{"jpeg", R"({"input": "i", "output": "o", "format": "jpeg"})", "i", "o",
                            ImageFormat::jpeg},
                    GoodJob{"bmp", R"({"input": "i", "output": "o.png", "format": "bmp"})", "i",
                            "o.png", ImageFormat::bmp},
                    GoodJob{"pam", R"({"input": "i", "output": "o", "format": "pam"})", "i", "o",
                            ImageFormat::pnm},
                    GoodJob{"unicode", "{\"input\": \"Z:\\\\caf\xc3\xa9.png\", \"output\": \"o\"}",
                            "Z:\\caf\xc3\xa9.png", "o", std::nullopt},
                    GoodJob{"otherFieldsPassedOver", R"({"input": "i", "output": "o", "id": 7})",
                            "i", "o", std::nullopt}),
    [](const testing::TestParamInfo<GoodJob>& info) { return std::string(info.param.name); });

// One line the parser must refuse, with the full text of the reason. The input is what the second
// argument must hold after the throw: a file name if it was read before the fault was met,
// otherwise nothing.
struct BadJob {
    const char* name;
    std::string line;
    std::optional<std::string> input; // kept for the failure's line
    std::string reason;
};

class BadBatchJobLine : public testing::TestWithParam<BadJob> {};

TEST_P(BadBatchJobLine, IsRefusedWithTheReason) {
    // Declared outside the try block because it is read after the exception: the job itself is
    // never returned, and this is how the file's name gets out.
    std::optional<std::string> input;
    try {
        ParseJobLine(GetParam().line, input);
        // FAIL returns from the test, so the check of the input below is reached only after a
        // refusal.
        FAIL() << "accepted " << GetParam().line;
    } catch (const JobError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().reason);
    }
    EXPECT_EQ(input, GetParam().input);
}

// The rows fix an order: the input is stored before the output and the format are checked, so a
// job with a bad format still has "a" to report. An input that is a number counts as missing, and
// so does an empty output. The format's reason repeats the value as JSON writes it, "gif" with its
// quotes and 1 without.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadBatchJobLine,
    testing::Values(
        BadJob{"notJson", "a.png b.png", std::nullopt, "the job is not a JSON object on one line"},
        BadJob{"array", R"(["a.png", "b.png"])", std::nullopt,
               "the job is not a JSON object on one line"},
        BadJob{"cutShort", "\x7b\"input\": \"a.png\", \"output\": " /* an object cut short */,
               std::nullopt, "the job is not a JSON object on one line"},
        BadJob{"noOutput", R"({"input": "a.png"})", "a.png", "the job has no \"output\" file name"},
        BadJob{"emptyOutput", R"({"input": "a.png", "output": ""})", "a.png",
               "the job has no \"output\" file name"},
        BadJob{"noInput", R"({"output": "b.png"})", std::nullopt,
               "the job has no \"input\" file name"},
        BadJob{"inputNotText", R"({"input": 3, "output": "b.png"})", std::nullopt,
               "the job has no \"input\" file name"},
        BadJob{"unknownFormat", R"({"input": "a", "output": "b", "format": "gif"})", "a",
               "the job's \"format\" must be png, bmp, tga, jpg or pam, not \"gif\""},
        BadJob{"formatNotText", R"({"input": "a", "output": "b", "format": 1})", "a",
               "the job's \"format\" must be png, bmp, tga, jpg or pam, not 1"}),
    [](const testing::TestParamInfo<BadJob>& info) { return std::string(info.param.name); });

TEST(BatchResultLines, AreOneJsonObjectALineWithTheirFields) {
    // A backslash, quotes and a line break, each of which would spoil the line if it were written
    // unescaped.
    const std::string input = "C:\\photos\\\"quoted\"\n.png";
    const std::string lines[] = {ReadyLine(), DoneLine(input, 2.0736, 0.5),
                                 FailedLine(input, "cannot read it: truncated"),
                                 FailedLine(std::nullopt, "the job is not a JSON object")};
    for (const std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        // The first line break is also the last character. A raw one from the file name would
        // split the result in two for a reader that goes line by line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    // Parsed objects are compared, so the order of the fields and the spacing are left open.
    EXPECT_EQ(Json::parse(lines[0]), Json({{"ready", true}}));
    EXPECT_EQ(Json::parse(lines[1]),
              Json({{"input", input}, {"ok", true}, {"megapixels", 2.0736}, {"seconds", 0.5}}));
    EXPECT_EQ(Json::parse(lines[2]),
              Json({{"input", input}, {"ok", false}, {"reason", "cannot read it: truncated"}}));
    // Without a known input the field is still there, as null.
    EXPECT_EQ(
        Json::parse(lines[3]),
        Json({{"input", nullptr}, {"ok", false}, {"reason", "the job is not a JSON object"}}));
}

// One reason as the crash handler gets it and as a JSON reader sees it afterwards. The two differ
// where bytes are replaced or the text is cut.
struct CrashReason {
    const char* name;
    std::string reason;
    std::string expected; // as the line reads back
};

class BatchCrashLine : public testing::TestWithParam<CrashReason> {};

// The crash handler's two halves make the same line as the ordinary failure's.
TEST_P(BatchCrashLine, ReadsBackAsTheFailureLine) {
    const std::string input = "Z:\\in \"a\".png";
    // Small on purpose for the last two rows. The closing quote, brace and line break take 3
    // bytes, and the length must stay below 64, which leaves 60 for the escaped reason.
    char end[64];
    const size_t length = FailedLineEnd(end, sizeof end, GetParam().reason.c_str());
    ASSERT_LT(length, sizeof end);
    const std::string line = FailedLineStart(input) + std::string(end, length);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(Json::parse(line),
              Json({{"input", input}, {"ok", false}, {"reason", GetParam().expected}}));
}

// A lone E9 byte is not valid UTF-8 and must become the replacement character, or the line would
// not parse. For the cut, 100 letters shrink to 60. After 59 letters an escaped quote needs 2
// bytes, 61 in all and one too many, so it is dropped whole: half of it, a backslash, would
// swallow the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Reasons, BatchCrashLine,
    testing::Values(CrashReason{"plain", "the module crashed: exception C0000005",
                                "the module crashed: exception C0000005"},
                    CrashReason{"quoteAndBackslash", "in \"ENTRY\\POINT\"", "in \"ENTRY\\POINT\""},
                    CrashReason{"controlCharacters", "a\nb\tc", "a\nb\tc"},
                    CrashReason{"bytesOfAnotherEncoding", "caf\xe9", "caf\xef\xbf\xbd"},
                    // Cut to the buffer, and still a whole line.
                    CrashReason{"tooLong", std::string(100, 'x'), std::string(60, 'x')},
                    CrashReason{"cutBeforeAnEscape", std::string(59, 'x') + "\"",
                                std::string(59, 'x')}),
    [](const testing::TestParamInfo<CrashReason>& info) { return std::string(info.param.name); });

struct MemoryCase {
    const char* name;
    int64_t width, height;
    int32_t channels;
    uint64_t fileBytes;
    bool mask;
    uint64_t expected;
};

class BatchJobMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(BatchJobMemory, CountsEveryCopyOfTheImage) {
    const MemoryCase& row = GetParam();
    EXPECT_EQ(JobMemoryEstimate(row.width, row.height, row.channels, row.fileBytes, row.mask),
              row.expected);
}

// The first row's image is 100 x 50 x 3 = 15000 bytes, counted four times beside the file: 61000.
// A mask adds two planes of width x height whatever the channels, so the second row gives 10 +
// 20000 + 10000 = 30010. The last image would be 4294705156 bytes, too many for a signed 32-bit
// product, and counts as maximumImageBytes before the factor of four.
INSTANTIATE_TEST_SUITE_P(
    Headers, BatchJobMemory,
    testing::Values(MemoryCase{"rgb", 100, 50, 3, 1000, false, 1000 + 4 * 15000},
                    MemoryCase{"greyWithMask", 100, 50, 1, 10, true, 10 + 4 * 5000 + 2 * 5000},
                    // A header that could not be read: the file alone.
                    MemoryCase{"unreadHeader", 0, 0, 0, 77, false, 77},
                    // No more than the host would ever decode.
                    MemoryCase{"overTheLimit", 32767, 32767, 4, 0, false, 4 * maximumImageBytes}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

} // namespace
