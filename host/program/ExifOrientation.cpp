/*
 * Finds the orientation a JPEG's Exif data states and rearranges an image's pixels to match.
 * JpegOrientation walks the marker segments to the Exif block and has TiffOrientation search its
 * first directory; missing or malformed data gives 1, which Oriented answers with the image
 * unchanged.
 */
#include "host/program/ExifOrientation.h"

#include <cstring>

using veltane::host::Image8;

namespace {

constexpr uint16_t orientationTag = 0x0112;
constexpr uint16_t shortType = 3;

class TiffReader {
public:
    TiffReader(std::span<const uint8_t> bytes, bool bigEndian)
        : bytes_(bytes), bigEndian_(bigEndian) {}

    // Subtracts rather than adding the two arguments, whose sum could wrap. U16 and U32 check
    // nothing themselves, so the caller settles the range first.
    bool Holds(uint64_t at, uint64_t size) const {
        return at <= bytes_.size() && size <= bytes_.size() - at;
    }
    uint16_t U16(size_t at) const {
        return bigEndian_ ? uint16_t(bytes_[at] << 8 | bytes_[at + 1])
                          : uint16_t(bytes_[at] | bytes_[at + 1] << 8);
    }
    uint32_t U32(size_t at) const {
        return bigEndian_ ? uint32_t(U16(at)) << 16 | U16(at + 2)
                          : uint32_t(U16(at)) | uint32_t(U16(at + 2)) << 16;
    }

private:
    std::span<const uint8_t> bytes_;
    bool bigEndian_;
};

// The orientation entry of the first image directory of a TIFF block.
int TiffOrientation(std::span<const uint8_t> tiff) {
    if (tiff.size() < 8) {
        return 1;
    }
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) {
        return 1;
    }
    const TiffReader reader(tiff, big);
    if (reader.U16(2) != 42) {
        return 1;
    }
    const uint32_t directory = reader.U32(4);
    if (!reader.Holds(directory, 2)) {
        return 1;
    }
    const uint16_t count = reader.U16(directory);
    for (uint16_t index = 0; index < count; ++index) {
        // Entries of 12 bytes follow the two-byte count: with the directory at 8, entry 0 is at 10
        // and entry 1 at 22. The sum is 64 bits wide, so a huge offset cannot wrap past the check.
        const uint64_t entry = uint64_t(directory) + 2 + uint64_t(index) * 12;
        if (!reader.Holds(entry, 12)) {
            return 1;
        }
        if (reader.U16(size_t(entry)) == orientationTag) {
            // A short fills the first two bytes of the four-byte value field in either byte order,
            // so U16 at offset 8 reads it.
            const int value =
                reader.U16(size_t(entry) + 2) == shortType ? reader.U16(size_t(entry) + 8) : 1;
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

} // namespace

int JpegOrientation(std::span<const uint8_t> jpeg) {
    // Marker segments from the start of the file up to the image data.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        // The length counts its own two bytes but not the marker. At 2 with length 34, the payload
        // is bytes 6 to 37 and the next marker is at 38.
        const size_t length = size_t(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (length < 2 || jpeg.size() - at - 2 < length) {
            break;
        }
        const std::span<const uint8_t> segment = jpeg.subspan(at + 4, length - 2);
        // Other data, such as XMP, uses this marker too, so the signature decides. Offsets in the
        // TIFF block count from just after it.
        if (marker == 0xE1 && segment.size() >= 6 &&
            std::memcmp(segment.data(), "Exif\0\0", 6) == 0) {
            return TiffOrientation(segment.subspan(6));
        }
        at += 2 + length;
    }
    return 1;
}

// Where an output pixel comes from, for each orientation: the output's rows and columns swapped
// (read across the main diagonal), then the source read from the right, from the bottom.
struct OrientationSteps {
    bool transposed;
    bool mirroredAcross;
    bool mirroredDown;
};

constexpr OrientationSteps orientationSteps[8] = {
    {false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
    {true, false, false},  {true, false, true},  {true, true, true},  {true, true, false},
};

Image8 Oriented(Image8 image, int orientation) {
    if (orientation < 2 || orientation > 8) {
        return image;
    }
    // Must agree with the transposed entries of the table, or u and v would leave the source's
    // bounds.
    const bool swapsSides = orientation >= 5;
    Image8 turned;
    turned.width = swapsSides ? image.height : image.width;
    turned.height = swapsSides ? image.width : image.height;
    turned.planes = image.planes;
    turned.pixels.resize(image.pixels.size());
    const int64_t w = image.width;
    const int64_t h = image.height;
    const size_t channels = size_t(image.planes);
    const OrientationSteps steps = orientationSteps[orientation - 1];
    for (int64_t y = 0; y < turned.height; ++y) {
        for (int64_t x = 0; x < turned.width; ++x) {
            // Orientation 6 turns a 3 by 2 image into 2 by 3: output (0, 0) reads source (0, 1),
            // the bottom left, and (1, 0) reads (0, 0), a quarter turn clockwise.
            const int64_t u = steps.transposed ? y : x;
            const int64_t v = steps.transposed ? x : y;
            const int64_t sx = steps.mirroredAcross ? w - 1 - u : u;
            const int64_t sy = steps.mirroredDown ? h - 1 - v : v;
            std::memcpy(&turned.pixels[size_t(y * turned.width + x) * channels],
                        &image.pixels[size_t(sy * w + sx) * channels], channels);
        }
    }
    return turned;
}
