/*
 * Connects file names to the in-memory codec: the extension alone picks the format, and a name
 * without a supported one ends in a JobError before any reading or encoding starts. Input and
 * output use separate format lookups, so a name accepted for reading can still be refused for
 * writing. Encoding only returns bytes; storing them is left to the caller.
 */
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
    // This limit is on the file's stored size; the limits on decoded pixels are separate.
    const std::vector<uint8_t> bytes =
        ReadWholeFile(PathFromUtf8(fileName), fileName, maximumImageFileBytes);
    return DecodeImage(bytes, *format, fileName, notes);
}

void RequireWritableFormat(const std::string& fileName) {
    if (!OutputFormatOf(fileName)) {
        throw JobError("cannot write " + fileName +
                       ": not a supported image type (PNG, BMP, TGA, JPEG or PAM)");
    }
}

void RequireFormatHolding(const std::string& fileName, PlaneKind kind) {
    RequireWritableFormat(fileName);
    // The call above throws for an unsupported extension, so the optional holds a value here.
    RequireFormatHolding(fileName, *OutputFormatOf(fileName), kind);
}

void RequireFormatHolding(const std::string& fileName, ImageFormat format, PlaneKind kind) {
    if (!FormatHolds(format, kind)) {
        throw JobError("cannot write " + fileName + ": " + FormatName(format) +
                       " holds grey and RGB images only; write the " + TraitsOf(kind).words +
                       " image to a .pam file, which keeps its planes");
    }
}

std::vector<uint8_t> EncodeForFile(const Image8& image, const std::string& fileName,
                                   std::optional<PlaneKind> kind) {
    RequireWritableFormat(fileName);
    return EncodeImage(image, *OutputFormatOf(fileName), kind);
}
