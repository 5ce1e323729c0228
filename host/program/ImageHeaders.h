// What an image file's header declares, read before any pixel is decoded, and the checks that
// the data behind it is whole: the decoder itself fills what is missing with zeros and ignores
// checksums, so a damaged file would otherwise come out as a plausible image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/program/ImageCodec.h"
#include "host/program/JpegScans.h"

struct DeclaredImage {
    int64_t width = 0;
    int64_t height = 0;
    int32_t channels = 0; // of the decoded pixels, at most 4
};

// The header's size and channels; throws JobError naming `name` for a header that is cut short
// or malformed.
DeclaredImage ReadDeclaredImage(std::span<const uint8_t> bytes, ImageFormat format,
                                const std::string& name);

// Throws JobError ("cannot read NAME: truncated: 48 rows declared, 24 present", "cannot read
// NAME: PNG chunk IDAT: checksum mismatch") when the data is shorter than the header declares,
// a checksum fails or a compressed stream ends early. JPEG data is checked as it is decoded; the
// rows of a JPEG scan without restart intervals are found on the way, into `jpegRows` if given.
void CheckImageData(std::span<const uint8_t> bytes, ImageFormat format,
                    const DeclaredImage& declared, const std::string& name,
                    JpegRowStarts* jpegRows = nullptr);
