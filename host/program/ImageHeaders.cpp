#include "host/program/ImageHeaders.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "host/program/ImageBytes.h"
#include "host/program/JobError.h"
#include "host/program/JpegChecks.h"
#include "host/program/JpegScans.h"
#include "host/program/PngChecks.h"

using namespace image_bytes;

namespace {

// BMP --------------------------------------------------------------------------------------

constexpr size_t bmpHeaderBytes = 14 + 16;

void CheckBmp(std::span<const uint8_t> bytes, const DeclaredImage& declared,
              const std::string& name) {
    const uint32_t dataAt = LittleEndian32(bytes, 10);
    const uint32_t infoBytes = LittleEndian32(bytes, 14);
    if (infoBytes < 40 && infoBytes != 12) {
        return; // headers the decoder refuses
    }
    // The oldest header has 16-bit sizes and no compression field.
    const uint16_t bitsPerPixel = LittleEndian16(bytes, infoBytes == 12 ? 24 : 28);
    const uint32_t compression = infoBytes == 12 ? 0 : LittleEndian32(bytes, 30);
    // Only plain rows (with or without bit fields) are read; the decoder would take unknown
    // kinds of compression for plain rows too and come out with garbage.
    if (compression != 0 && compression != 3 && compression != 6) {
        Refuse(name, "the BMP uses compression " + std::to_string(compression) +
                         "; the host reads uncompressed BMP files only");
    }
    const uint64_t rowBytes = (uint64_t(declared.width) * bitsPerPixel + 31) / 32 * 4;
    // The last row's padding may be missing.
    const uint64_t available = dataAt < bytes.size() ? bytes.size() - dataAt : 0;
    const uint64_t lastRow = (uint64_t(declared.width) * bitsPerPixel + 7) / 8;
    const uint64_t present =
        available >= lastRow && rowBytes != 0 ? (available - lastRow) / rowBytes + 1 : 0;
    if (present < uint64_t(declared.height)) {
        RefuseRows(name, declared.height, int64_t(present));
    }
}

DeclaredImage ReadBmp(std::span<const uint8_t> bytes, const std::string& name) {
    RequireHeader(bytes, bmpHeaderBytes, name, "BMP");
    const uint32_t infoBytes = LittleEndian32(bytes, 14);
    RequireHeader(bytes, 14 + (infoBytes == 12 ? 12 : 40), name, "BMP");
    DeclaredImage declared;
    if (infoBytes == 12) { // the oldest header: 16-bit sizes
        declared.width = LittleEndian16(bytes, 18);
        declared.height = LittleEndian16(bytes, 20);
        declared.channels = 3;
        return declared;
    }
    declared.width = int32_t(LittleEndian32(bytes, 18));
    const int32_t height = int32_t(LittleEndian32(bytes, 22));
    declared.height = height < 0 ? -int64_t(height) : height;
    declared.channels = LittleEndian16(bytes, 28) == 32 ? 4 : 3;
    return declared;
}

// TGA --------------------------------------------------------------------------------------

constexpr size_t tgaHeaderBytes = 18;

uint64_t TgaDataOffset(std::span<const uint8_t> bytes) {
    const uint64_t mapEntries = LittleEndian16(bytes, 5);
    const uint64_t mapEntryBytes = (uint64_t(bytes[7]) + 7) / 8;
    return tgaHeaderBytes + bytes[0] + (bytes[1] != 0 ? mapEntries * mapEntryBytes : 0);
}

DeclaredImage ReadTga(std::span<const uint8_t> bytes, const std::string& name) {
    RequireHeader(bytes, tgaHeaderBytes, name, "TGA");
    DeclaredImage declared;
    declared.width = LittleEndian16(bytes, 12);
    declared.height = LittleEndian16(bytes, 14);
    const uint8_t type = bytes[2] & 7;
    const uint8_t bits = bytes[16];
    declared.channels = type == 3 ? (bits == 16 ? 2 : 1) : (bits == 32 || bits == 16 ? 4 : 3);
    return declared;
}

void CheckTga(std::span<const uint8_t> bytes, const DeclaredImage& declared,
              const std::string& name) {
    const uint64_t pixelBytes = (uint64_t(bytes[16]) + 7) / 8;
    const uint64_t offset = TgaDataOffset(bytes);
    if (bytes[1] != 0 && offset > bytes.size()) {
        Refuse(name, "truncated: the TGA colour map runs past the end of the file");
    }
    if (bytes[2] < 8) {
        RequireRows(bytes, offset, uint64_t(declared.width) * pixelBytes, declared.height, name);
        return;
    }
    // Run-length packets: a count byte, then one pixel repeated or that many literal pixels.
    const uint64_t wanted = uint64_t(declared.width) * uint64_t(declared.height);
    uint64_t pixels = 0;
    uint64_t at = offset;
    while (pixels < wanted) {
        if (at >= bytes.size()) {
            break;
        }
        const uint8_t packet = bytes[size_t(at)];
        const uint64_t count = (packet & 0x7F) + 1;
        const uint64_t dataBytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes.size() - at - 1 < dataBytes) {
            break;
        }
        at += 1 + dataBytes;
        pixels += count;
    }
    if (pixels < wanted) {
        RefuseRows(name, declared.height, int64_t(pixels / uint64_t(declared.width)));
    }
}

// PPM and PGM ------------------------------------------------------------------------------

struct PnmHeader {
    DeclaredImage declared;
    uint64_t dataAt = 0;
    uint32_t maximum = 0;
};

PnmHeader ReadPnmHeader(std::span<const uint8_t> bytes, const std::string& name) {
    RequireHeader(bytes, 3, name, "PPM/PGM");
    size_t at = 2;
    const auto number = [&]() -> uint64_t {
        for (;;) {
            while (at < bytes.size() && (bytes[at] == ' ' || (bytes[at] >= 9 && bytes[at] <= 13))) {
                ++at;
            }
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
                    ++at;
                }
                continue;
            }
            break;
        }
        if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') {
            Refuse(name, "the PPM/PGM header is cut short or malformed");
        }
        uint64_t value = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
            value = std::min<uint64_t>(value * 10 + (bytes[at] - '0'), uint64_t(1) << 40);
            ++at;
        }
        return value;
    };
    PnmHeader header;
    header.declared.width = int64_t(number());
    header.declared.height = int64_t(number());
    header.maximum = uint32_t(std::min<uint64_t>(number(), 0xFFFFFFFFu));
    if (header.maximum < 1 || header.maximum > 65535) {
        Refuse(name, "the PPM/PGM header declares samples up to " + std::to_string(header.maximum) +
                         "; the format allows 1 to 65535");
    }
    header.declared.channels = bytes[1] == '6' ? 3 : 1;
    header.dataAt = at + 1; // one white-space byte ends the header
    return header;
}

void CheckPnm(std::span<const uint8_t> bytes, const std::string& name) {
    const PnmHeader header = ReadPnmHeader(bytes, name);
    const uint64_t sampleBytes = header.maximum > 255 ? 2 : 1;
    RequireRows(bytes, header.dataAt,
                uint64_t(header.declared.width) * uint64_t(header.declared.channels) * sampleBytes,
                header.declared.height, name);
}

// JPEG -------------------------------------------------------------------------------------

bool IsFrameMarker(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

DeclaredImage ReadJpeg(std::span<const uint8_t> bytes, const std::string& name) {
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) {
            break;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        const uint16_t length = BigEndian16(bytes, at + 2);
        if (IsFrameMarker(marker)) {
            if (length < 8 || bytes.size() - at - 2 < 8) {
                break;
            }
            DeclaredImage declared;
            declared.height = BigEndian16(bytes, at + 5);
            declared.width = BigEndian16(bytes, at + 7);
            declared.channels = bytes[at + 9] >= 3 ? 3 : 1;
            return declared;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2) {
            break;
        }
        at += 2 + length;
    }
    Refuse(name, "truncated: the JPEG ends before its frame header");
}

// The rest is checked as it is decoded, but a file far too short for its size is refused first:
// every 8 x 8 block of the full-resolution component takes at least one bit of coded data.
void CheckJpegLength(std::span<const uint8_t> bytes, const DeclaredImage& declared,
                     const std::string& name) {
    const uint64_t blocks =
        uint64_t((declared.width + 7) / 8) * uint64_t((declared.height + 7) / 8);
    if (uint64_t(bytes.size()) * 8 < blocks) {
        Refuse(name, "truncated: " + std::to_string(bytes.size()) +
                         " bytes cannot hold the JPEG data of " + std::to_string(declared.width) +
                         " x " + std::to_string(declared.height) + " pixels");
    }
}

} // namespace

DeclaredImage ReadDeclaredImage(std::span<const uint8_t> bytes, ImageFormat format,
                                const std::string& name) {
    switch (format) {
    case ImageFormat::png:
        return ReadPngDeclared(bytes, name);
    case ImageFormat::bmp:
        return ReadBmp(bytes, name);
    case ImageFormat::tga:
        return ReadTga(bytes, name);
    case ImageFormat::jpeg:
        return ReadJpeg(bytes, name);
    case ImageFormat::pnm:
        return ReadPnmHeader(bytes, name).declared;
    }
    Refuse(name, "unknown format");
}

void CheckImageData(std::span<const uint8_t> bytes, ImageFormat format,
                    const DeclaredImage& declared, const std::string& name) {
    switch (format) {
    case ImageFormat::png:
        CheckPng(bytes, name, false);
        break;
    case ImageFormat::bmp:
        CheckBmp(bytes, declared, name);
        break;
    case ImageFormat::tga:
        CheckTga(bytes, declared, name);
        break;
    case ImageFormat::pnm:
        CheckPnm(bytes, name);
        break;
    case ImageFormat::jpeg:
        CheckJpegLength(bytes, declared, name);
        CheckJpegTables(bytes, name);
        CheckJpegScans(bytes, name);
        break;
    }
}
