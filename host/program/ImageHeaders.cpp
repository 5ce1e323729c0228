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
#include "host/program/PnmFormat.h"

using namespace image_bytes;

namespace {

// BMP --------------------------------------------------------------------------------------

constexpr size_t bmpHeaderBytes = 14 + 16;

// The colours a paletted BMP declares: as many as its header says it uses (all that its depth can
// index when it says 0), and no more than the file has room for before the pixels.
uint64_t BmpPaletteColours(std::span<const uint8_t> bytes, uint32_t infoBytes,
                           uint16_t bitsPerPixel, uint32_t compression) {
    const uint64_t entryBytes = infoBytes == 12 ? 3 : 4;
    // Bit fields in the 40-byte header follow it.
    const uint64_t maskBytes = infoBytes == 40 ? (compression == 3   ? 12
                                                  : compression == 6 ? 16
                                                                     : 0)
                                               : 0;
    const uint64_t dataAt = LittleEndian32(bytes, 10);
    const uint64_t paletteAt = 14 + uint64_t(infoBytes) + maskBytes;
    const uint64_t room = dataAt > paletteAt ? (dataAt - paletteAt) / entryBytes : 0;
    const uint64_t used = infoBytes == 12 ? 0 : LittleEndian32(bytes, 46);
    const uint64_t declared = used != 0 ? used : uint64_t(1) << bitsPerPixel;
    return std::min(declared, room);
}

// Every pixel of a paletted BMP names a colour of its palette; the decoder would paint whatever
// lies past the palette's end.
void CheckBmpIndexes(std::span<const uint8_t> bytes, const DeclaredImage& declared,
                     uint32_t infoBytes, uint16_t bitsPerPixel, uint32_t compression,
                     uint64_t rowBytes, const std::string& name) {
    if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) {
        return;
    }
    const uint64_t colours = BmpPaletteColours(bytes, infoBytes, bitsPerPixel, compression);
    if (colours >= (uint64_t(1) << bitsPerPixel)) {
        return;
    }
    const uint32_t dataAt = LittleEndian32(bytes, 10);
    const bool topDown = infoBytes != 12 && int32_t(LittleEndian32(bytes, 22)) < 0;
    const unsigned perByte = 8 / bitsPerPixel;
    for (int64_t row = 0; row < declared.height; ++row) {
        const uint8_t* const data = bytes.data() + dataAt + uint64_t(row) * rowBytes;
        for (int64_t x = 0; x < declared.width; ++x) {
            const unsigned shift = 8 - bitsPerPixel * (unsigned(x % perByte) + 1);
            const unsigned index = (data[x / perByte] >> shift) & ((1u << bitsPerPixel) - 1);
            if (index >= colours) {
                const int64_t y = topDown ? row : declared.height - 1 - row;
                Refuse(name, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                 " has colour index " + std::to_string(index) +
                                 ", but the palette has " + std::to_string(colours) + " colours");
            }
        }
    }
}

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
    CheckBmpIndexes(bytes, declared, infoBytes, bitsPerPixel, compression, rowBytes, name);
}

// A 32-bit BMP has alpha only where its header declares an alpha mask: in plain rows the fourth
// byte is reserved.
bool BmpHasAlpha(std::span<const uint8_t> bytes, uint32_t infoBytes) {
    if (LittleEndian16(bytes, 28) != 32) {
        return false;
    }
    const uint32_t compression = LittleEndian32(bytes, 30);
    if (compression == 3 && infoBytes >= 56) {
        return LittleEndian32(bytes, 14 + 52) != 0;
    }
    if (compression == 6) {
        const size_t at = infoBytes >= 56 ? 14 + 52 : 14 + 40 + 12;
        return bytes.size() >= at + 4 && LittleEndian32(bytes, at) != 0;
    }
    return false;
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
    // A header of 56 bytes or more ends with the alpha mask, which says whether there is alpha.
    RequireHeader(bytes, 14 + std::min<size_t>(infoBytes, 56), name, "BMP");
    declared.width = int32_t(LittleEndian32(bytes, 18));
    const int32_t height = int32_t(LittleEndian32(bytes, 22));
    declared.height = height < 0 ? -int64_t(height) : height;
    declared.channels = BmpHasAlpha(bytes, infoBytes) ? 4 : 3;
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

// Pixels of a colour-mapped TGA name entries of its map; the decoder would take entry 0 for any
// index past the map's end.
class TgaIndexCheck {
public:
    TgaIndexCheck(std::span<const uint8_t> bytes, const DeclaredImage& declared,
                  const std::string& name)
        : declared_(declared), name_(name), mapped_(bytes[1] != 0 && (bytes[2] & 7) == 1),
          entries_(LittleEndian16(bytes, 5)), topDown_((bytes[17] & 0x20) != 0),
          pixelBytes_((uint32_t(bytes[16]) + 7) / 8) {
        if (mapped_ && LittleEndian16(bytes, 3) != 0) {
            Refuse(name, "the TGA colour map starts at entry " +
                             std::to_string(LittleEndian16(bytes, 3)) +
                             "; the host reads colour maps that start at entry 0");
        }
    }
    // The pixels from `pixel` on, `count` of them, all of the value at `data` or each its own.
    void Check(const uint8_t* data, uint64_t pixel, uint64_t count, bool repeated) const {
        if (!mapped_) {
            return;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* const at = data + (repeated ? 0 : i * pixelBytes_);
            const uint32_t index = pixelBytes_ >= 2 ? uint32_t(at[0] | at[1] << 8) : at[0];
            if (index >= entries_) {
                const uint64_t position = pixel + i;
                const int64_t x = int64_t(position % uint64_t(declared_.width));
                const int64_t row = int64_t(position / uint64_t(declared_.width));
                const int64_t y = topDown_ ? row : declared_.height - 1 - row;
                Refuse(name_, "pixel " + std::to_string(x) + "," + std::to_string(y) +
                                  " has colour index " + std::to_string(index) +
                                  ", but the colour map has " + std::to_string(entries_) +
                                  " entries");
            }
        }
    }

private:
    const DeclaredImage& declared_;
    const std::string& name_;
    bool mapped_;
    uint32_t entries_;
    bool topDown_;
    uint32_t pixelBytes_;
};

void CheckTga(std::span<const uint8_t> bytes, const DeclaredImage& declared,
              const std::string& name) {
    const uint64_t pixelBytes = (uint64_t(bytes[16]) + 7) / 8;
    // Pixels of no bytes would let the packets below take no room, and the index check read
    // past the end of the file.
    if (pixelBytes == 0) {
        Refuse(name, "the TGA header declares pixels of 0 bits");
    }
    const uint64_t offset = TgaDataOffset(bytes);
    if (bytes[1] != 0 && offset > bytes.size()) {
        Refuse(name, "truncated: the TGA colour map runs past the end of the file");
    }
    const TgaIndexCheck indexes(bytes, declared, name);
    if (bytes[2] < 8) {
        RequireRows(bytes, offset, uint64_t(declared.width) * pixelBytes, declared.height, name);
        indexes.Check(bytes.data() + offset, 0,
                      uint64_t(declared.width) * uint64_t(declared.height), false);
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
        indexes.Check(bytes.data() + at + 1, pixels, std::min(count, wanted - pixels),
                      (packet & 0x80) != 0);
        at += 1 + dataBytes;
        pixels += count;
    }
    if (pixels < wanted) {
        RefuseRows(name, declared.height, int64_t(pixels / uint64_t(declared.width)));
    }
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
        return ReadPnmLayout(bytes, name).declared;
    }
    Refuse(name, "unknown format");
}

void CheckImageData(std::span<const uint8_t> bytes, ImageFormat format,
                    const DeclaredImage& declared, const std::string& name,
                    JpegRowStarts* jpegRows) {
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
        break; // checked as it is decoded
    case ImageFormat::jpeg:
        CheckJpegLength(bytes, declared, name);
        CheckJpegTables(bytes, name);
        CheckJpegScans(bytes, name, jpegRows);
        break;
    }
}
