#include "host/program/JpegStrips.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "host/program/ImageBytes.h"
#include "host/program/JpegRowIntervals.h"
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

// Where each interval's data begins, from the scan's first byte of data, and where the last one
// ends: the end marker must close the scan, and nothing but restart markers come between.
bool SplitAtRestarts(std::span<const uint8_t> bytes, size_t dataAt, std::vector<size_t>& starts,
                     size_t& scanEnd) {
    starts = {dataAt};
    size_t at = dataAt;
    while (true) {
        const auto* const found =
            static_cast<const uint8_t*>(std::memchr(bytes.data() + at, 0xFF, bytes.size() - at));
        if (found == nullptr) {
            return false;
        }
        at = size_t(found - bytes.data());
        if (at + 1 >= bytes.size()) {
            return false;
        }
        const uint8_t next = bytes[at + 1];
        if (next == 0x00 || next == 0xFF) {
            at += 1 + (next == 0x00);
        } else if (IsRestart(next)) {
            starts.push_back(at + 2);
            at += 2;
        } else if (next == endOfImage) {
            scanEnd = at;
            return true;
        } else {
            return false;
        }
    }
}

// Where each piece's own intervals end. The walk passes the rows in order and the last piece
// starts only when it is done, so the pieces get smaller towards the end (each about a third of
// the intervals after it, as a thread decodes about a third as fast as the walk goes), none
// larger than an even share of the threads'.
std::vector<size_t> PieceEnds(size_t intervals, size_t threads) {
    const size_t share = (intervals + threads - 1) / threads;
    std::vector<size_t> ends;
    for (size_t end = intervals; end > 0;) {
        ends.push_back(end);
        const size_t after = intervals - end;
        end -= std::min(end, std::min(share, 2 + after / 3));
    }
    std::reverse(ends.begin(), ends.end());
    return ends;
}

} // namespace

std::optional<Image8> DecodeJpegInStrips(std::span<const uint8_t> bytes,
                                         const JpegRowStarts* rows) {
    const std::optional<JpegHeaders> headers = FindHeaders(bytes);
    if (!headers || !headers->baselineFrame || headers->frames != 1) {
        return std::nullopt;
    }
    // A scan without intervals is cut at the rows the walk records. With the walk's progress,
    // every piece waits until the walk has passed its rows, and none is kept unless it passes all.
    const bool recoded = headers->interval == 0;
    if (recoded && (rows == nullptr || !rows->progress.WaitForStart())) {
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
    const uint32_t interval = recoded ? mcusPerRow : headers->interval;
    if (interval % mcusPerRow != 0 || interval > 0xFFFF) {
        return std::nullopt;
    }
    const size_t rowsPerInterval = interval / mcusPerRow;
    const int32_t intervalRows = int32_t(rowsPerInterval) * mcuHeight;
    const size_t mcuRows = size_t((height + mcuHeight - 1) / mcuHeight);
    const size_t expected = size_t((height + intervalRows - 1) / intervalRows);
    if (expected < 2) {
        return std::nullopt;
    }

    // The scan split at its restart markers; it must end at the end marker, every interval there.
    std::vector<size_t> starts;
    size_t scanEnd = 0;
    if (recoded) {
        if (rows->Rows() != expected || rows->components != components) {
            return std::nullopt;
        }
    } else if (!SplitAtRestarts(bytes, headers->scanDataAt, starts, scanEnd) ||
               starts.size() != expected) {
        return std::nullopt;
    }
    // What comes before each piece's data: the file's own segments, an interval of a row ahead
    // of the scan for data recoded so.
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + ptrdiff_t(headers->scanMarkerAt));
    if (recoded) {
        head.insert(head.end(),
                    {0xFF, restartInterval, 0, 4, uint8_t(interval >> 8), uint8_t(interval)});
    }
    head.insert(head.end(), bytes.begin() + ptrdiff_t(headers->scanMarkerAt),
                bytes.begin() + ptrdiff_t(headers->scanDataAt));
    const auto appendIntervals = [&](size_t first, size_t end, std::vector<uint8_t>& out) {
        if (recoded) {
            AppendRowIntervals(*rows, first, end, out);
        } else {
            const size_t dataEnd = end == expected ? scanEnd : starts[end] - 2;
            out.insert(out.end(), bytes.begin() + ptrdiff_t(starts[first]),
                       bytes.begin() + ptrdiff_t(dataEnd));
        }
    };

    // Colour subsampled between rows is filled in from the colour rows around each one: then
    // every piece is decoded with an interval more on each side (a row of blocks at least), so
    // that its own rows come out as they do from the whole file, and those extra rows are dropped.
    const size_t context = rowsSubsampled ? 1 : 0;
    const std::vector<size_t> ends = PieceEnds(expected, CodecThreads());
    const size_t used = ends.size();
    Image8 image;
    image.width = width;
    image.height = height;
    image.planes = components >= 3 ? 3 : 1; // as the library gives them
    const size_t rowBytes = image.RowBytes();
    // The image is made while the first pieces decode: its pages are faulted in and cleared
    // on a thread of its own, each piece's rows copied in as soon as both are there.
    const std::shared_future<void> made = StartAside([&image, rowBytes, height] {
                                              image.pixels.resize(rowBytes * size_t(height));
                                          }).share();
    std::atomic<bool> failed{false};
    ForEachStrip(used, [&](size_t piece) {
        const size_t ownFirst = piece == 0 ? 0 : ends[piece - 1];
        const size_t ownEnd = ends[piece];
        const size_t firstInterval = ownFirst - std::min(ownFirst, context);
        const size_t endInterval = std::min(expected, ownEnd + context);
        const int32_t firstRow = int32_t(firstInterval) * intervalRows;
        const int32_t pieceRows = std::min(height, int32_t(endInterval) * intervalRows) - firstRow;
        if (failed ||
            (rows != nullptr &&
             (!rows->progress.WaitForRows(std::min(mcuRows, endInterval * rowsPerInterval)) ||
              (recoded && !RowsRecodable(*rows, firstInterval, endInterval))))) {
            failed = true;
            return;
        }
        std::vector<uint8_t> file = head;
        file[frame + 5] = uint8_t(pieceRows >> 8);
        file[frame + 6] = uint8_t(pieceRows);
        appendIntervals(firstInterval, endInterval, file);
        PutMarker(file, endOfImage);
        int w = 0;
        int h = 0;
        int n = 0;
        const std::unique_ptr<stbi_uc, StbFree> decoded(
            stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 0));
        std::vector<uint8_t>().swap(file);
        if (!decoded || w != width || h != pieceRows || n != image.planes) {
            failed = true;
            return;
        }
        const size_t ownRow = ownFirst * size_t(intervalRows);
        const size_t ownRows = std::min(size_t(height), ownEnd * size_t(intervalRows)) - ownRow;
        made.get();
        std::memcpy(image.Pixel(0, int32_t(ownRow)),
                    decoded.get() + (ownRow - size_t(firstRow)) * rowBytes, ownRows * rowBytes);
    });
    made.get();
    if (failed || (rows != nullptr && !rows->progress.WaitForEnd(recoded))) {
        return std::nullopt;
    }
    return image;
}
