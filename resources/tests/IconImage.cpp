/*
 * Locates pixels inside the raw bytes of an icon or cursor image. ReadIconImage checks the header
 * first, because ExpectedSize computes from its fields, then checks the length. The pixel methods
 * index the stored bytes without checks of their own, so they rely on both and on coordinates
 * inside the image.
 */
#include "resources/tests/IconImage.h"

#include <cstring>

namespace moduleresources {

namespace {

// Rows round up to whole 32-bit words: 16 mask pixels of one bit give (16 + 31) / 32 = 1 word, so
// 4 bytes.
size_t RowBytes(int width, int bits) {
    return static_cast<size_t>((width * bits + 31) / 32) * 4;
}

size_t PaletteBytes(const BITMAPINFOHEADER& header) {
    const size_t entries =
        header.biClrUsed != 0 ? header.biClrUsed : size_t{1} << header.biBitCount;
    return 4 * entries;
}

// The leftmost pixel sits in the highest bits. For x = 5 at 4 bits the bit offset is 20, so byte 2
// is shifted by 8 - 4 - 4 = 0 and its low half is the result.
unsigned BitsAt(const std::string& bytes, size_t rowStart, int x, int bits) {
    const size_t bit = static_cast<size_t>(x) * bits;
    const auto byte = static_cast<unsigned char>(bytes[rowStart + bit / 8]);
    return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

} // namespace

size_t IconImage::ExpectedSize() const {
    return header.biSize + PaletteBytes(header) +
           (RowBytes(Width(), header.biBitCount) + RowBytes(Width(), 1)) * Height();
}

unsigned IconImage::ColourIndex(int x, int y) const {
    const size_t start = header.biSize + PaletteBytes(header) +
                         RowBytes(Width(), header.biBitCount) * (Height() - 1 - y);
    return BitsAt(bytes, start, x, header.biBitCount);
}

uint32_t IconImage::Colour(int x, int y) const {
    const size_t entry = header.biSize + 4 * static_cast<size_t>(ColourIndex(x, y));
    const auto channel = [&](size_t i) { return static_cast<unsigned char>(bytes[entry + i]); };
    // Palette entries are stored blue, green, red, reserved.
    return static_cast<uint32_t>(channel(2)) << 16 | channel(1) << 8 | channel(0);
}

bool IconImage::Transparent(int x, int y) const {
    const size_t start = header.biSize + PaletteBytes(header) +
                         RowBytes(Width(), header.biBitCount) * Height() +
                         RowBytes(Width(), 1) * (Height() - 1 - y);
    return BitsAt(bytes, start, x, 1) != 0;
}

std::optional<IconImage> ReadIconImage(const std::string& bytes) {
    IconImage image{};
    if (bytes.size() < sizeof image.header) {
        return std::nullopt;
    }
    std::memcpy(&image.header, bytes.data(), sizeof image.header);
    const auto& header = image.header;
    // A negative height would mean rows stored top first, which the pixel methods do not handle.
    if (header.biSize != sizeof header || header.biWidth <= 0 || header.biHeight <= 0 ||
        header.biBitCount == 0 || header.biBitCount > 8) {
        return std::nullopt;
    }
    image.bytes = bytes;
    if (bytes.size() < image.ExpectedSize()) {
        return std::nullopt;
    }
    return image;
}

} // namespace moduleresources
