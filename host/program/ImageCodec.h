// veltane::host::Image8 files by format: decoding and encoding in memory, the format chosen by the
// extension.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/core/HostImage.h"
#include "host/program/PlaneKinds.h"

enum class ImageFormat { png, bmp, tga, jpeg, pnm };

// The format of a file name's extension (any letter case); null when the host cannot
// read, or write, that kind of file.
std::optional<ImageFormat> InputFormatOf(const std::string& fileName);
std::optional<ImageFormat> OutputFormatOf(const std::string& fileName);
const char* FormatName(ImageFormat format);

// The largest width and height the host record can describe.
constexpr int32_t maximumImageSide = 32767;

// The most bytes of decoded pixels an image may have: the host holds the input, the module's
// planes and the output at once in a 32-bit address space.
constexpr uint64_t maximumImageBytes = uint64_t(512) << 20;

// What reading changed of the file's samples, for the notes the host prints.
struct DecodeNotes {
    bool reducedTo8Bits = false;    // a Netpbm file's samples of more than 8 bits, scaled to 8
    bool reducedFrom16Bits = false; // a PNG's 16-bit samples, rounded to 8 bits
    // What the file says its planes are beyond their count: a PAM's tuple type.
    std::optional<PlaneKind> planeKind;
};

// Decodes an image of the given format into 8 bits per sample; `name` appears in the messages.
// Throws JobError for data of another format, 16-bit samples of formats other than PNG and
// Netpbm, images over the size limits, data shorter than its header declares, failed checksums
// and corrupt data. A JPEG's EXIF orientation is applied, so the image stands as viewers show it.
veltane::host::Image8 DecodeImage(std::span<const uint8_t> bytes, ImageFormat format,
                                  const std::string& name, DecodeNotes* notes = nullptr);

// The quality JPEG files are written at, with colour subsampled 4:2:0: what the common
// encoders (OpenCV's among them) write by default, in files of about their size.
constexpr int jpegQuality = 95;

// Whether files of the format can say that their planes are of the kind: PAM holds every kind,
// the others grey and RGB only.
bool FormatHolds(ImageFormat format, PlaneKind kind);

// Encodes the image, its planes of the kind given (by default grey or RGB by their count, and
// multichannel above 4); JPEG keeps no alpha channel. Throws JobError for a kind the format
// cannot hold.
std::vector<uint8_t> EncodeImage(const veltane::host::Image8& image, ImageFormat format,
                                 std::optional<PlaneKind> kind = std::nullopt);
