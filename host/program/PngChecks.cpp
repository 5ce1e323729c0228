#include "host/program/PngChecks.h"

#include <algorithm>
#include <array>
#include <optional>

#include <zlib.h>

#include "host/core/PrintableText.h"
#include "host/program/ImageBytes.h"

using namespace image_bytes;

namespace {

constexpr size_t pngSignatureBytes = 8;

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
    return PngHeader{BigEndian32(bytes, 16),
                     BigEndian32(bytes, 20),
                     bytes[24],
                     bytes[25],
                     bytes[26],
                     bytes[27],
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
        text += char(type >> shift);
    }
    return veltane::host::PrintableText(text);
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
    uint64_t total = 0;
    for (const auto& [x0, y0, dx, dy] : adam7Passes) {
        const uint64_t columns = header.width > x0 ? (header.width - x0 + dx - 1) / dx : 0;
        const uint64_t rows = header.height > y0 ? (header.height - y0 + dy - 1) / dy : 0;
        if (columns != 0) {
            total += PngRowBytes(header, columns) * rows;
        }
    }
    return total;
}

// Deflate codes at most 258 bytes in one bit or so: about 1032 bytes of output per byte.
constexpr uint64_t mostInflation = 1032;

// The bytes of the IDAT chunks from `at` on, as far as the chunks are whole.
uint64_t ImageDataBytes(std::span<const uint8_t> bytes, size_t at) {
    uint64_t total = 0;
    while (bytes.size() - at >= 12) {
        const uint64_t length = BigEndian32(bytes, at);
        if (bytes.size() - at - 12 < length) {
            break;
        }
        if (BigEndian32(bytes, at + 4) == 0x49444154) {
            total += length;
        }
        at += 12 + size_t(length);
    }
    return total;
}

// Inflates the image data as it comes, into `kept` when the caller decodes it from there (its
// declared size; whatever a stream makes beyond that is only counted), else into scratch space.
class PngDataCheck {
public:
    // `compressedBytes` is the image data the file holds: room for what it can inflate to is
    // made up front, so that a short file that declares a large image takes no more memory
    // than its data could fill.
    PngDataCheck(const PngHeader& header, const std::string& name, std::vector<uint8_t>* kept,
                 uint64_t compressedBytes)
        : header_(header), name_(name), expected_(PngInflatedBytes(header)), kept_(kept) {
        if (kept_ != nullptr) {
            kept_->resize(size_t(std::min(expected_, compressedBytes * mostInflation + 4096)));
        }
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
            if (kept_ != nullptr && produced_ == kept_->size() && produced_ < expected_) {
                kept_->resize(size_t(std::min(expected_, produced_ * 2)));
            }
            const bool intoKept = kept_ != nullptr && produced_ < kept_->size();
            uint8_t* const out = intoKept ? kept_->data() + produced_ : scratch_.data();
            const size_t room =
                intoKept ? size_t(std::min<uint64_t>(kept_->size() - produced_, 1u << 30))
                         : scratch_.size();
            stream_.next_out = out;
            stream_.avail_out = uInt(room);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            produced_ += room - stream_.avail_out;
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                Refuse(name_, std::string("PNG image data: ") +
                                  (stream_.msg != nullptr ? stream_.msg : "damaged"));
            }
        }
    }

    void Finish() const {
        if (produced_ < expected_ || !ended_) {
            if (header_.interlace == 0) {
                const uint64_t rowBytes = PngRowBytes(header_, header_.width);
                RefuseRows(name_, header_.height,
                           int64_t(rowBytes == 0 ? 0 : std::min(produced_, expected_) / rowBytes));
            }
            Refuse(name_, "truncated: the PNG's image data ends early");
        }
    }

private:
    PngHeader header_;
    const std::string& name_;
    uint64_t expected_;
    std::vector<uint8_t>* kept_;
    z_stream stream_{};
    std::array<Bytef, 1 << 16> scratch_{};
    uint64_t produced_ = 0;
    bool ended_ = false;
};

// The header of an image whose rows are its pixels once their filters are undone: 8-bit grey,
// grey and alpha, RGB or RGBA, not interlaced.
bool IsPlainLayout(const PngHeader& header) {
    return header.bitDepth == 8 && header.colourType != 3 && header.interlace == 0;
}

// The bit depths the format allows for each colour type, and its only methods.
void RequireKnownLayout(const PngHeader& header, const std::string& name) {
    const uint8_t depth = header.bitDepth;
    const bool anyDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool allowed = header.colourType == 0   ? anyDepth
                         : header.colourType == 3 ? anyDepth && depth != 16
                                                  : depth == 8 || depth == 16;
    if (!allowed) {
        Refuse(name, "the PNG's bit depth " + std::to_string(depth) +
                         " is not one the format allows for colour type " +
                         std::to_string(header.colourType));
    }
    if (header.compression != 0 || header.filterMethod != 0 || header.interlace > 1) {
        Refuse(name, "the PNG names a compression, filter or interlace method the format does "
                     "not define");
    }
}

bool IsCritical(uint32_t type) {
    return (type & 0x20000000u) == 0;
}

constexpr uint32_t headerChunk = 0x49484452;       // IHDR
constexpr uint32_t paletteChunk = 0x504C5445;      // PLTE
constexpr uint32_t dataChunk = 0x49444154;         // IDAT
constexpr uint32_t endChunk = 0x49454E44;          // IEND
constexpr uint32_t transparencyChunk = 0x74524E53; // tRNS

} // namespace

CheckedPng CheckPng(std::span<const uint8_t> bytes, const std::string& name, bool keepData) {
    CheckedPng checked;
    checked.header = ReadPngHeader(bytes, name);
    if (PngSamplesPerPixel(checked.header.colourType) == 0) {
        Refuse(name,
               "the PNG has an unknown colour type " + std::to_string(checked.header.colourType));
    }
    RequireKnownLayout(checked.header, name);
    bool sawData = false;
    std::string afterData; // the first chunk after the image data
    std::optional<PngDataCheck> data;
    data.emplace(checked.header, name, nullptr, 0);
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
        const std::span<const uint8_t> content = typeAndData.subspan(4);
        const uint32_t stored = BigEndian32(bytes, at + 8 + length);
        if (uint32_t(crc32(0, typeAndData.data(), uInt(typeAndData.size()))) != stored) {
            Refuse(name, chunk + ": checksum mismatch");
        }
        if (type == dataChunk) {
            if (!afterData.empty()) {
                Refuse(name, "PNG image data split by a " + afterData +
                                 " chunk: the IDAT chunks must follow each other");
            }
            if (!sawData) {
                if (checked.header.colourType == 3 && checked.palette.empty()) {
                    Refuse(name, "the PNG is of palette colours but has no PLTE chunk before "
                                 "its image data");
                }
                if (keepData) {
                    // Every chunk before the image data is known now: decode from these rows.
                    data.emplace(checked.header, name, &checked.rows, ImageDataBytes(bytes, at));
                }
            }
            sawData = true;
            data->Feed(content);
        } else if (type == endChunk) {
            break;
        } else {
            if (sawData && afterData.empty()) {
                afterData = ChunkName(type);
            }
            if (type == paletteChunk) {
                if (length == 0 || length % 3 != 0 || length > 3 * 256 ||
                    !checked.palette.empty()) {
                    Refuse(name, chunk + ": " + std::to_string(length) +
                                     " bytes, not one palette of 1 to 256 three-byte entries");
                }
                checked.palette.assign(content.begin(), content.end());
            } else if (type == transparencyChunk) {
                checked.transparency.assign(content.begin(), content.end());
            } else if (IsCritical(type) && !(type == headerChunk && at == pngSignatureBytes)) {
                Refuse(name, chunk + ": a critical chunk the host does not know");
            }
        }
        at += 12 + size_t(length);
    }
    data->Finish();
    checked.plain = IsPlainLayout(checked.header) && checked.transparency.empty();
    return checked;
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
