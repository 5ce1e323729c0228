#include "host/program/DisplayDump.h"

#include <cstdio>
#include <system_error>

#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"

namespace {

// PNG holds at most four channels; maps with more keep their first four.
Image PictureOf(const veltane::host::Image8& colour) {
    Image picture;
    picture.width = colour.width;
    picture.height = colour.height;
    picture.channels = std::min(colour.planes, 4);
    if (picture.channels == colour.planes) {
        picture.pixels = colour.pixels;
        return picture;
    }
    picture.pixels.reserve(size_t(colour.width) * colour.height * picture.channels);
    for (size_t pixel = 0; pixel < size_t(colour.width) * colour.height; ++pixel) {
        for (int32_t c = 0; c < picture.channels; ++c) {
            picture.pixels.push_back(colour.pixels[pixel * colour.planes + c]);
        }
    }
    return picture;
}

} // namespace

DisplayDump::DisplayDump(const std::filesystem::path& folder, std::string name)
    : folder_(folder), name_(std::move(name)) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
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
        if (display.colour.width > 0 && display.colour.height > 0) {
            PendingFile file(folder_ / picture, name_ + "/" + picture);
            file.Write(EncodeImage(PictureOf(display.colour), ImageFormat::png));
            file.Commit();
        }
        list_ << calls_ << '\t' << display.destColumn << '\t' << display.destRow << '\t'
              << display.colour.width << '\t' << display.colour.height << '\t'
              << display.colour.planes << '\n';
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
