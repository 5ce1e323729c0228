#include "host/program/PngChecks.h"

#include <algorithm>
#include <array>

#include <zlib.h>

#include "host/program/ImageBytes.h"

using namespace image_bytes;

namespace {

constexpr size_t pngSignatureBytes = 8;

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t interlace = 0;
};

PngHeader ReadPngHeader(std::span<const uint8_t> bytes, const std::string& name) {
    RequireHeader(bytes, pngSignatureBytes + 8 + 13, name, "PNG");
    if (BigEndian32(bytes, 8) != 13 || BigEndian32(bytes, 12) != 0x49484452) {
        Refuse(name, "the PNG does not start with its IHDR chunk");
    }
    // Checked before the sizes are believed: a damaged size is a damaged chunk.
    RequireHeader(bytes, pngSignatureBytes + 8 + 13 + 4, name, "PNG");
    if (uint32_t(crc32(0, bytes.data() + 12, 17)) != BigEndian32(bytes, 29)) {
        Refuse(name, "PNG chunk IHDR: checksum mismatch");
    }
    return PngHeader{BigEndian32(bytes, 16), BigEndian32(bytes, 20), bytes[24], bytes[25],
                     bytes[28]};
}

int32_t PngSamplesPerPixel(uint8_t colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

std::string ChunkName(uint32_t type) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// The bytes of one filtered row of `width` pixels, its filter byte included.
uint64_t PngRowBytes(const PngHeader& header, uint64_t width) {
    const uint64_t bits = uint64_t(PngSamplesPerPixel(header.colourType)) * header.bitDepth;
    return width == 0 ? 0 : 1 + (width * bits + 7) / 8;
}

// The inflated size of the image data, and for a plain image the bytes of one row.
uint64_t PngInflatedBytes(const PngHeader& header) {
    if (header.interlace == 0) {
        return PngRowBytes(header, header.width) * header.height;
    }
    // Adam7: seven passes over every eighth row and column from their own starts.
    constexpr std::array<std::array<uint32_t, 4>, 7> passes = {{{0, 0, 8, 8},
                                                                {4, 0, 8, 8},
                                                                {0, 4, 4, 8},
                                                                {2, 0, 4, 4},
                                                                {0, 2, 2, 4},
                                                                {1, 0, 2, 2},
                                                                {0, 1, 1, 2}}};
    uint64_t total = 0;
    for (const auto& [x0, y0, dx, dy] : passes) {
        const uint64_t columns = header.width > x0 ? (header.width - x0 + dx - 1) / dx : 0;
        const uint64_t rows = header.height > y0 ? (header.height - y0 + dy - 1) / dy : 0;
        if (columns != 0) {
            total += PngRowBytes(header, columns) * rows;
        }
    }
    return total;
}

class PngDataCheck {
public:
    PngDataCheck(const PngHeader& header, const std::string& name) : header_(header), name_(name) {
        if (inflateInit(&stream_) != Z_OK) {
            Refuse(name, "cannot start checking the PNG's image data");
        }
    }
    ~PngDataCheck() { inflateEnd(&stream_); }
    PngDataCheck(const PngDataCheck&) = delete;
    PngDataCheck& operator=(const PngDataCheck&) = delete;

    void Feed(std::span<const uint8_t> data) {
        if (ended_) {
            return; // bytes after the stream's end are the decoder's to judge
        }
        stream_.next_in = const_cast<Bytef*>(data.data());
        stream_.avail_in = uInt(data.size());
        while (stream_.avail_in != 0 && !ended_) {
            stream_.next_out = scratch_.data();
            stream_.avail_out = uInt(scratch_.size());
            const int status = inflate(&stream_, Z_NO_FLUSH);
            produced_ += scratch_.size() - stream_.avail_out;
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                Refuse(name_, std::string("PNG image data: ") +
                                  (stream_.msg != nullptr ? stream_.msg : "damaged"));
            }
        }
    }

    void Finish() const {
        const uint64_t expected = PngInflatedBytes(header_);
        if (produced_ < expected || !ended_) {
            if (header_.interlace == 0) {
                const uint64_t rowBytes = PngRowBytes(header_, header_.width);
                RefuseRows(name_, header_.height,
                           int64_t(rowBytes == 0 ? 0 : std::min(produced_, expected) / rowBytes));
            }
            Refuse(name_, "truncated: the PNG's image data ends early");
        }
    }

private:
    PngHeader header_;
    const std::string& name_;
    z_stream stream_{};
    std::array<Bytef, 1 << 16> scratch_{};
    uint64_t produced_ = 0;
    bool ended_ = false;
};

} // namespace

void CheckPng(std::span<const uint8_t> bytes, const std::string& name) {
    const PngHeader header = ReadPngHeader(bytes, name);
    PngDataCheck data(header, name);
    size_t at = pngSignatureBytes;
    for (;;) {
        if (bytes.size() - at < 8) {
            Refuse(name, "truncated: the PNG ends without its IEND chunk");
        }
        const uint32_t length = BigEndian32(bytes, at);
        const uint32_t type = BigEndian32(bytes, at + 4);
        const std::string chunk = "PNG chunk " + ChunkName(type);
        if (length > 0x7FFFFFFFu || bytes.size() - at - 8 < uint64_t(length) + 4) {
            Refuse(name,
                   "truncated: " + chunk + " declares " + std::to_string(length) + " bytes, " +
                       std::to_string(bytes.size() - at - 8 < 4 ? 0 : bytes.size() - at - 12) +
                       " present");
        }
        const std::span<const uint8_t> typeAndData = bytes.subspan(at + 4, size_t(length) + 4);
        const uint32_t stored = BigEndian32(bytes, at + 8 + length);
        if (uint32_t(crc32(0, typeAndData.data(), uInt(typeAndData.size()))) != stored) {
            Refuse(name, chunk + ": checksum mismatch");
        }
        if (type == 0x49444154) { // IDAT
            data.Feed(typeAndData.subspan(4));
        } else if (type == 0x49454E44) { // IEND
            break;
        }
        at += 12 + size_t(length);
    }
    data.Finish();
}

DeclaredImage ReadPngDeclared(std::span<const uint8_t> bytes, const std::string& name) {
    const PngHeader header = ReadPngHeader(bytes, name);
    const int32_t samples = PngSamplesPerPixel(header.colourType);
    if (samples == 0) {
        Refuse(name, "the PNG has an unknown colour type " + std::to_string(header.colourType));
    }
    // A palette may carry transparency, which the decoder returns as a fourth channel.
    return DeclaredImage{header.width, header.height, header.colourType == 3 ? 4 : samples};
}
