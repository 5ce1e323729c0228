#include "host/program/JpegRowIntervals.h"

#include <cstring>

namespace {

uint32_t MagnitudeOf(int32_t value) {
    const uint32_t size = uint32_t(value < 0 ? -int64_t(value) : value);
    return size == 0 ? 0 : 32 - uint32_t(__builtin_clz(size));
}

// 24 bits of the unstuffed data from bit `at` of `from` (0 to 7): the data has zero bytes after
// it, so the load never passes its end.
uint32_t Bits24(const uint8_t* from, uint32_t at) {
    uint32_t word = 0;
    std::memcpy(&word, from, 4);
    return __builtin_bswap32(word) << at >> 8;
}

// Coded data written a few bits at a time, a zero stuffed after every 0xFF byte.
class StuffedWriter {
public:
    explicit StuffedWriter(uint8_t* out) : out_(out) {}

    // `length` is 0 to 24; `value` has no bits above it.
    void Put(uint32_t value, uint32_t length) {
        held_ = held_ << length | value;
        count_ += length;
        while (count_ >= 8) {
            count_ -= 8;
            const auto byte = uint8_t(held_ >> count_);
            *out_++ = byte;
            if (byte == 0xFF) {
                *out_++ = 0;
            }
        }
    }
    void Copy(const uint8_t* data, uint64_t from, uint64_t to) {
        const uint8_t* at = data + from / 8;
        const auto bit = uint32_t(from % 8);
        uint64_t left = to - from;
        for (; left >= 24; left -= 24, at += 3) {
            Put(Bits24(at, bit), 24);
        }
        if (left != 0) {
            Put(Bits24(at, bit) >> (24 - left), uint32_t(left));
        }
    }
    // The last byte filled with 1 bits, as the standard pads before a marker.
    void Pad() {
        if (count_ != 0) {
            Put((1u << (8 - count_)) - 1, 8 - count_);
        }
    }
    void Marker(uint8_t marker) {
        *out_++ = 0xFF;
        *out_++ = marker;
    }
    uint8_t* End() const { return out_; }

private:
    uint8_t* out_;
    uint32_t held_ = 0;
    uint32_t count_ = 0; // bits held, fewer than 8 between calls
};

uint64_t RowEnd(const JpegRowStarts& rows, size_t row) {
    return row + 1 < rows.Rows() ? rows.firstDc[(row + 1) * rows.components].at : rows.endBit;
}

} // namespace

bool RowsRecodable(const JpegRowStarts& rows, size_t first, size_t end) {
    for (size_t index = first * rows.components; index < end * rows.components; ++index) {
        const uint32_t magnitude = MagnitudeOf(rows.firstDc[index].value);
        if (magnitude > 15 || rows.dcCodes[index % rows.components][magnitude] == 0) {
            return false;
        }
    }
    return true;
}

void AppendRowIntervals(const JpegRowStarts& rows, size_t first, size_t end,
                        std::vector<uint8_t>& out) {
    // At most every byte stuffed, each new DC code four bytes longer than the old, the padding
    // and a marker.
    const size_t perRow = 2 * (4 * rows.components + 2) + 2;
    const uint64_t bits = RowEnd(rows, end - 1) - rows.firstDc[first * rows.components].at;
    const size_t before = out.size();
    out.resize(before + size_t(2 * (bits / 8 + 1)) + (end - first) * perRow);
    StuffedWriter writer(out.data() + before);
    for (size_t row = first; row < end; ++row) {
        const JpegRowStarts::FirstDc* const dc = &rows.firstDc[row * rows.components];
        uint64_t copied = dc[0].at;
        for (size_t c = 0; c < rows.components; ++c) {
            writer.Copy(rows.data.data(), copied, dc[c].at);
            const int32_t value = dc[c].value;
            const uint32_t magnitude = MagnitudeOf(value);
            const uint32_t code = rows.dcCodes[c][magnitude];
            writer.Put(code & 0xFFFF, code >> 16);
            if (magnitude != 0) {
                // Negative values as their ones' complement, in `magnitude` bits.
                const uint32_t mask = (1u << magnitude) - 1;
                writer.Put(uint32_t(value < 0 ? value - 1 : value) & mask, magnitude);
            }
            copied = dc[c].at + dc[c].bits;
        }
        writer.Copy(rows.data.data(), copied, RowEnd(rows, row));
        writer.Pad();
        if (row + 1 < end) {
            writer.Marker(uint8_t(0xD0 + (row - first) % 8));
        }
    }
    out.resize(size_t(writer.End() - out.data()));
}
