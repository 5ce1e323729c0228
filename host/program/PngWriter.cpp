#include "host/program/PngWriter.h"

#include <algorithm>
#include <array>
#include <span>

#include <zlib.h>

#include "host/program/JobError.h"
#include "host/program/ParallelStrips.h"

using veltane::host::Image8;

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

void PutChunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
    Put32(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(data.size() + 4))));
}

uint8_t ColourType(int32_t channels) {
    constexpr std::array<uint8_t, 4> types = {0, 4, 2, 6};
    return types[size_t(channels - 1)];
}

// One strip's rows filtered and deflated on their own, as one IDAT chunk: a raw deflate stream
// that ends on a byte boundary without a final block (the last strip's ends the whole stream),
// the Adler-32 of its filtered bytes for the zlib trailer, and the checksum of the chunk so far.
struct DeflatedStrip {
    std::vector<uint8_t> chunk; // length, type, data; the checksum follows once the data is whole
    uLong adler = 1;
    size_t filteredBytes = 0;
    uLong crc = 0;
};

// Sub, the filter the fast writers use: on photographs it compresses as well as the others
// under run-length coding, and it is the cheapest one to apply and to undo.
void FilterRows(const Image8& image, int32_t first, int32_t end, std::vector<uint8_t>& filtered) {
    const size_t rowBytes = image.RowBytes();
    const size_t step = size_t(image.planes);
    filtered.resize((rowBytes + 1) * size_t(end - first));
    uint8_t* out = filtered.data();
    for (int32_t y = first; y < end; ++y) {
        const uint8_t* const row = image.pixels.data() + size_t(y) * rowBytes;
        *out++ = 1;
        std::copy(row, row + std::min(step, rowBytes), out);
        for (size_t i = step; i < rowBytes; ++i) {
            out[i] = uint8_t(row[i] - row[i - step]);
        }
        out += rowBytes;
    }
}

void SetLength(std::vector<uint8_t>& chunk) {
    const uint32_t length = uint32_t(chunk.size() - 8);
    for (int i = 0; i < 4; ++i) {
        chunk[size_t(i)] = uint8_t(length >> (24 - 8 * i));
    }
}

DeflatedStrip DeflateStrip(const Image8& image, int32_t first, int32_t end, bool opens,
                           bool closes) {
    DeflatedStrip strip;
    std::vector<uint8_t> filtered;
    FilterRows(image, first, end, filtered);
    strip.filteredBytes = filtered.size();
    strip.adler = adler32(1, filtered.data(), uInt(filtered.size()));
    z_stream stream{};
    // Level 1 with run-length matches only: the speed and the size of the fast writers.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) {
        throw JobError("cannot start compressing the PNG image data");
    }
    strip.chunk = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    if (opens) {
        strip.chunk.insert(strip.chunk.end(), {0x78, 0x01}); // the zlib header: deflate, fastest
    }
    const size_t at = strip.chunk.size();
    strip.chunk.resize(at + deflateBound(&stream, uLong(filtered.size())) + 16);
    stream.next_in = filtered.data();
    stream.avail_in = uInt(filtered.size());
    stream.next_out = strip.chunk.data() + at;
    stream.avail_out = uInt(strip.chunk.size() - at);
    const int status = deflate(&stream, closes ? Z_FINISH : Z_SYNC_FLUSH);
    const bool whole = closes ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0;
    strip.chunk.resize(strip.chunk.size() - stream.avail_out);
    deflateEnd(&stream);
    if (!whole) {
        throw JobError("cannot compress the PNG image data");
    }
    strip.crc = crc32(0, strip.chunk.data() + 4, uInt(strip.chunk.size() - 4));
    return strip;
}

// Rows per strip: enough strips to keep every processor busy to the end, none so small that
// the flush between strips costs anything worth the name, none so large that its chunk is.
size_t StripRows(const Image8& image) {
    const size_t rowBytes = image.RowBytes() + 1;
    const size_t fewest = (size_t(256) << 10) / rowBytes + 1;
    const size_t most = std::max<size_t>(1, (size_t(32) << 20) / rowBytes);
    const size_t even = size_t(image.height) / (CodecThreads() * 4) + 1;
    return std::clamp(even, std::min(fewest, most), most);
}

} // namespace

std::vector<uint8_t> EncodePng(const Image8& image) {
    if (image.planes < 1 || image.planes > 4 || image.width < 1 || image.height < 1) {
        throw JobError("cannot encode the image as PNG");
    }
    const size_t stripRows = StripRows(image);
    const size_t strips = (size_t(image.height) + stripRows - 1) / stripRows;
    std::vector<DeflatedStrip> deflated(strips);
    ForEachStrip(strips, [&](size_t strip) {
        const int32_t first = int32_t(strip * stripRows);
        const int32_t end = int32_t(std::min(size_t(image.height), (strip + 1) * stripRows));
        deflated[strip] = DeflateStrip(image, first, end, strip == 0, strip + 1 == strips);
    });
    // The zlib trailer closes the last chunk: the Adler-32 of all the filtered rows.
    uLong adler = 1;
    for (const DeflatedStrip& strip : deflated) {
        adler = adler32_combine(adler, strip.adler, z_off_t(strip.filteredBytes));
    }
    DeflatedStrip& last = deflated.back();
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                uint8_t(adler)};
    last.chunk.insert(last.chunk.end(), std::begin(trailer), std::end(trailer));
    last.crc = crc32(last.crc, trailer, 4);

    size_t total = 8 + 25 + 12;
    for (const DeflatedStrip& strip : deflated) {
        total += strip.chunk.size() + 4;
    }
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    out.reserve(total);
    std::vector<uint8_t> header;
    Put32(header, uint32_t(image.width));
    Put32(header, uint32_t(image.height));
    header.insert(header.end(), {8, ColourType(image.planes), 0, 0, 0});
    PutChunk(out, "IHDR", header);
    for (DeflatedStrip& strip : deflated) {
        SetLength(strip.chunk);
        out.insert(out.end(), strip.chunk.begin(), strip.chunk.end());
        Put32(out, uint32_t(strip.crc));
        std::vector<uint8_t>().swap(strip.chunk);
    }
    PutChunk(out, "IEND", {});
    return out;
}
