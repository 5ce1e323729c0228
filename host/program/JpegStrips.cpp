#include "host/program/JpegStrips.h"

#include <algorithm>
#include <cstring>
#include <memory>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "host/program/ImageBytes.h"
#include "host/program/ParallelStrips.h"

using image_bytes::BigEndian16;
using veltane::host::Image8;

namespace {

constexpr uint8_t startOfScan = 0xDA;
constexpr uint8_t endOfImage = 0xD9;
constexpr uint8_t restartInterval = 0xDD;
constexpr uint8_t firstRestart = 0xD0;

bool IsRestart(uint8_t marker) {
    return marker >= firstRestart && marker <= firstRestart + 7;
}

// Where the parts of a file before its first scan are.
struct JpegHeaders {
    size_t frameAt = 0; // the frame header's marker (baseline or extended Huffman)
    size_t scanMarkerAt = 0;
    size_t scanDataAt = 0; // the first byte of entropy-coded data
    uint32_t interval = 0; // MCUs per restart interval, 0 without
    bool baselineFrame = false;
    int frames = 0;
};

std::optional<JpegHeaders> FindHeaders(std::span<const uint8_t> bytes) {
    JpegHeaders found;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) {
            return std::nullopt;
        }
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const size_t length = BigEndian16(bytes, at + 2);
        if (length < 2 || bytes.size() - at - 2 < length) {
            return std::nullopt;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            found.frameAt = at;
            found.baselineFrame = marker == 0xC0 || marker == 0xC1;
            ++found.frames;
        } else if (marker == restartInterval && length == 4) {
            found.interval = BigEndian16(bytes, at + 4);
        } else if (marker == startOfScan) {
            found.scanMarkerAt = at;
            found.scanDataAt = at + 2 + length;
            return found;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

void PutMarker(std::vector<uint8_t>& out, uint8_t marker) {
    out.push_back(0xFF);
    out.push_back(marker);
}

} // namespace

std::optional<Image8> DecodeJpegInStrips(std::span<const uint8_t> bytes) {
    const std::optional<JpegHeaders> headers = FindHeaders(bytes);
    if (!headers || !headers->baselineFrame || headers->frames != 1 || headers->interval == 0) {
        return std::nullopt;
    }
    const size_t frame = headers->frameAt;
    if (bytes.size() < frame + 10) {
        return std::nullopt;
    }
    const int32_t height = BigEndian16(bytes, frame + 5);
    const int32_t width = BigEndian16(bytes, frame + 7);
    const size_t components = bytes[frame + 9];
    if (width == 0 || height == 0 || components == 0 ||
        bytes.size() < frame + 10 + 3 * components ||
        bytes[headers->scanMarkerAt + 4] != components) {
        return std::nullopt; // not one interleaved scan of the whole frame
    }
    int32_t horizontal = 1;
    int32_t vertical = 1;
    bool rowsSubsampled = false;
    for (size_t c = 0; c < components; ++c) {
        const uint8_t sampling = bytes[frame + 11 + 3 * c];
        if ((sampling & 15) == 0 || (sampling >> 4) == 0) {
            return std::nullopt;
        }
        horizontal = std::max(horizontal, sampling >> 4);
        vertical = std::max(vertical, sampling & 15);
    }
    for (size_t c = 0; c < components; ++c) {
        rowsSubsampled = rowsSubsampled || (bytes[frame + 11 + 3 * c] & 15) != vertical;
    }
    const int32_t mcuWidth = components == 1 ? 8 : 8 * horizontal;
    const int32_t mcuHeight = components == 1 ? 8 : 8 * vertical;
    const uint32_t mcusPerRow = uint32_t((width + mcuWidth - 1) / mcuWidth);
    if (headers->interval % mcusPerRow != 0) {
        return std::nullopt;
    }
    const int32_t intervalRows = int32_t(headers->interval / mcusPerRow) * mcuHeight;
    const size_t expected = size_t((height + intervalRows - 1) / intervalRows);

    // The scan split at its restart markers; it must end at the end marker, every interval there.
    std::vector<size_t> starts = {headers->scanDataAt};
    size_t at = headers->scanDataAt;
    size_t scanEnd = 0;
    while (scanEnd == 0) {
        const auto* const found =
            static_cast<const uint8_t*>(std::memchr(bytes.data() + at, 0xFF, bytes.size() - at));
        if (found == nullptr) {
            return std::nullopt;
        }
        at = size_t(found - bytes.data());
        if (at + 1 >= bytes.size()) {
            return std::nullopt;
        }
        const uint8_t next = bytes[at + 1];
        if (next == 0x00 || next == 0xFF) {
            at += 1 + (next == 0x00);
        } else if (IsRestart(next)) {
            starts.push_back(at + 2);
            at += 2;
        } else if (next == endOfImage) {
            scanEnd = at;
        } else {
            return std::nullopt;
        }
    }
    if (starts.size() != expected || expected < 2) {
        return std::nullopt;
    }

    // Colour subsampled between rows is filled in from the colour rows around each one: then
    // every piece is decoded with an interval more on each side (a row of blocks at least), so
    // that its own rows come out as they do from the whole file, and those extra rows are dropped.
    const size_t context = rowsSubsampled ? 1 : 0;
    const size_t pieces = std::min(expected, CodecThreads() * (rowsSubsampled ? 1 : 2));
    const size_t intervalsPerPiece = (expected + pieces - 1) / pieces;
    const size_t used = (expected + intervalsPerPiece - 1) / intervalsPerPiece;
    Image8 image;
    image.width = width;
    image.height = height;
    std::vector<int32_t> channels(used, 0);
    std::vector<std::unique_ptr<stbi_uc, StbFree>> decoded(used);
    std::vector<int32_t> skipped(used, 0); // rows of context above the piece's own
    ForEachStrip(used, [&](size_t piece) {
        const size_t ownFirst = piece * intervalsPerPiece;
        const size_t firstInterval = ownFirst - std::min(ownFirst, context);
        const size_t endInterval = std::min(expected, ownFirst + intervalsPerPiece + context);
        const int32_t firstRow = int32_t(firstInterval) * intervalRows;
        const int32_t rows = std::min(height, int32_t(endInterval) * intervalRows) - firstRow;
        const size_t dataEnd = endInterval == expected ? scanEnd : starts[endInterval] - 2;
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + ptrdiff_t(headers->scanDataAt));
        file[frame + 5] = uint8_t(rows >> 8);
        file[frame + 6] = uint8_t(rows);
        file.insert(file.end(), bytes.begin() + ptrdiff_t(starts[firstInterval]),
                    bytes.begin() + ptrdiff_t(dataEnd));
        PutMarker(file, endOfImage);
        int w = 0;
        int h = 0;
        int n = 0;
        decoded[piece].reset(stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0));
        if (decoded[piece] && w == width && h == rows) {
            channels[piece] = n;
            skipped[piece] = int32_t(ownFirst - firstInterval) * intervalRows;
        }
    });
    for (const int32_t n : channels) {
        if (n == 0 || n != channels[0]) {
            return std::nullopt;
        }
    }
    image.planes = channels[0];
    image.pixels.resize(image.RowBytes() * size_t(height));
    ForEachStrip(used, [&](size_t piece) {
        const size_t firstRow = piece * intervalsPerPiece * size_t(intervalRows);
        const size_t rows =
            std::min(size_t(height), firstRow + intervalsPerPiece * intervalRows) - firstRow;
        std::memcpy(image.Pixel(0, int32_t(firstRow)),
                    decoded[piece].get() + size_t(skipped[piece]) * image.RowBytes(),
                    rows * image.RowBytes());
        decoded[piece].reset();
    });
    return image;
}
