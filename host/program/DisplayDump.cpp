/*
 * Writes captured displays as PNG files, with a tab-separated list beside them. The constructor
 * prepares the folder and the list and throws at once; Record keeps its first error in failure_
 * instead, and Finish, called after the last Record, turns it into a JobError. Files are reached
 * through folder_, while name_ serves the messages.
 */
#include "host/program/DisplayDump.h"

#include <cstdio>
#include <system_error>

#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"

namespace {

// PNG holds at most four channels; maps with more keep their first four.
veltane::host::Image8 PictureOf(const veltane::host::Image8& colour) {
    if (colour.planes <= 4) {
        return colour;
    }
    veltane::host::Image8 picture(colour.width, colour.height, 4);
    for (int32_t y = 0; y < colour.height; ++y) {
        for (int32_t x = 0; x < colour.width; ++x) {
            for (int32_t c = 0; c < 4; ++c) {
                picture.At(x, y, c) = colour.At(x, y, c);
            }
        }
    }
    return picture;
}

} // namespace

DisplayDump::DisplayDump(const std::filesystem::path& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // The error of the creation is not looked at: what counts is that a folder is there now, new
    // or old.
    if (!std::filesystem::is_directory(folder_, error)) {
        throw JobError("cannot write the display dump into " + name_ + ": not a folder");
    }
    list_.open(folder_ / "display.tsv", std::ios::binary | std::ios::trunc);
    list_ << "call\tx\ty\twidth\theight\tplanes\n";
    list_.flush();
    if (!list_) {
        throw JobError("cannot write " + name_ + "/display.tsv");
    }
}

std::string DisplayDump::PictureName(int32_t call) {
    // Four digits at least: call 12 gives display-0012.png, call 12345 display-12345.png.
    char name[32];
    std::snprintf(name, sizeof name, "display-%04d.png", int(call));
    return name;
}

void DisplayDump::Record(const veltane::host::CapturedDisplay& display) noexcept {
    if (failure_) {
        return;
    }
    try {
        ++calls_;
        const std::string picture = PictureName(calls_);
        // An empty map gets no picture but keeps its number and its row, so the list and the file
        // names stay in step.
        if (display.colour.width > 0 && display.colour.height > 0) {
            PendingFile file(folder_ / picture, name_ + "/" + picture);
            file.Write(EncodeImage(PictureOf(display.colour), ImageFormat::png));
            file.Commit();
        }
        list_ << calls_ << '\t' << display.destColumn << '\t' << display.destRow << '\t'
              << display.colour.width << '\t' << display.colour.height << '\t'
              << display.colour.planes << '\n';
        // Flushed row by row, so that a write error shows at the call that caused it.
        list_.flush();
        if (!list_) {
            failure_ = "cannot write " + name_ + "/display.tsv";
        }
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
}

void DisplayDump::Finish() {
    list_.close();
    if (failure_) {
        throw JobError("the display dump failed: " + *failure_);
    }
}
