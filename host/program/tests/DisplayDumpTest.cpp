// The display dump: one picture and one line per display call, numbered from 1.
#include "host/program/DisplayDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"

namespace {

// Binary mode keeps line ends as they were written, so a list with "\r\n" would not compare equal
// to the "\n" expected. A file that cannot be opened gives an empty string, which then fails the
// comparison.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

veltane::host::CapturedDisplay Capture(int32_t width, int32_t height, int32_t planes, int32_t row,
                                       int32_t column) {
    veltane::host::CapturedDisplay display;
    display.destRow = row;
    display.destColumn = column;
    display.colour = veltane::host::Image8(width, height, planes);
    for (size_t i = 0; i < display.colour.pixels.size(); ++i) {
        // The cast wraps at 256. As 7 is odd, no value repeats within 256 bytes, and adding the
        // plane count gives the two captures different data. With 3 planes the bytes run 3, 10, 17
        // and so on.
        display.colour.pixels[i] = uint8_t(i * 7 + planes);
    }
    return display;
}

TEST(KrfhostDisplayDump, WritesEachMapAsDeliveredAndAListOfCalls) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "veltane-display-dump-test" / "nested";
    // Removing the parent clears both levels, so the dump has to create
    // "veltane-display-dump-test" as well as "nested".
    std::filesystem::remove_all(folder.parent_path());
    DisplayDump dump(folder, "dump");
    const veltane::host::CapturedDisplay first = Capture(5, 4, 3, 1, 2);
    const veltane::host::CapturedDisplay second = Capture(3, 2, 1, 10, 20);
    dump.Record(first);
    dump.Record(second);
    EXPECT_NO_THROW(dump.Finish());

    // The list is read after Finish. x is the destination column and y the row, so Capture(5, 4,
    // 3, 1, 2) is listed with x 2 and y 1.
    EXPECT_EQ(ReadText(folder / "display.tsv"),
              "call\tx\ty\twidth\theight\tplanes\n1\t2\t1\t5\t4\t3\n2\t20\t10\t3\t2\t1\n");
    const struct {
        const char* file;
        const veltane::host::CapturedDisplay& display;
    } pictures[] = {{"display-0001.png", first}, {"display-0002.png", second}};
    for (const auto& picture : pictures) {
        const std::vector<uint8_t> bytes =
            ReadWholeFile(folder / picture.file, picture.file, 1 << 20);
        const veltane::host::Image8 read = DecodeImage(bytes, ImageFormat::png, picture.file);
        EXPECT_EQ(read.width, picture.display.colour.width) << picture.file;
        EXPECT_EQ(read.planes, picture.display.colour.planes) << picture.file;
        // With width and planes equal, equal pixel counts also mean equal heights.
        EXPECT_EQ(read.pixels, picture.display.colour.pixels) << picture.file;
    }
    std::filesystem::remove_all(folder.parent_path());
}

TEST(KrfhostDisplayDump, AFileInTheWayIsRefused) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "veltane-display-dump-file";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // constructor meets it.
    std::ofstream(file) << "x";
    EXPECT_THROW(DisplayDump(file, "dump"), JobError);
    std::filesystem::remove(file);
}

} // namespace
