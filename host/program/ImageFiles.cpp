#include "host/program/ImageFiles.h"

#include "host/program/FileAccess.h"
#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

using veltane::host::Image8;

Image8 ReadImageFile(const std::string& fileName, DecodeNotes* notes) {
    const std::optional<ImageFormat> format = InputFormatOf(fileName);
    if (!format) {
        throw JobError("cannot read " + fileName +
                       ": not a supported image type (PNG, BMP, TGA, JPEG, PBM, PGM, PPM or PAM)");
    }
    const std::vector<uint8_t> bytes =
        ReadWholeFile(PathFromUtf8(fileName), fileName, maximumImageFileBytes);
    return DecodeImage(bytes, *format, fileName, notes);
}

void RequireWritableFormat(const std::string& fileName) {
    if (!OutputFormatOf(fileName)) {
        throw JobError("cannot write " + fileName +
                       ": not a supported image type (PNG, BMP, TGA or JPEG)");
    }
}

std::vector<uint8_t> EncodeForFile(const Image8& image, const std::string& fileName) {
    RequireWritableFormat(fileName);
    return EncodeImage(image, *OutputFormatOf(fileName));
}
