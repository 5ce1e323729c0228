// PNG files made by hand from their header fields and chunks, with rows of samples packed at any
// depth: for layouts the host's own writer never makes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace png_fixture {

using Chunks = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, rows.data(), uLong(rows.size()));
    packed.resize(packedSize);
    return packed;
}

// The header's fields, then the chunks as given, then IEND.
inline std::vector<uint8_t> PngFile(uint32_t width, uint32_t height, uint8_t depth,
                                    uint8_t colourType, uint8_t interlace, const Chunks& chunks) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto put32 = [](std::vector<uint8_t>& to, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            to.push_back(uint8_t(value >> shift));
        }
    };
    const auto chunk = [&](const std::string& type, const std::vector<uint8_t>& data) {
        put32(out, uint32_t(data.size()));
        const size_t typeAt = out.size();
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), data.begin(), data.end());
        put32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(data.size() + 4))));
    };
    std::vector<uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {depth, colourType, 0, 0, interlace});
    chunk("IHDR", header);
    for (const auto& [type, data] : chunks) {
        chunk(type, data);
    }
    chunk("IEND", {});
    return out;
}

// One row of samples of `depth` bits each, packed as the format packs them (filter type 0).
inline std::vector<uint8_t> Row(const std::vector<uint32_t>& samples, uint8_t depth) {
    std::vector<uint8_t> row = {0};
    uint32_t bits = 0;
    uint32_t held = 0;
    for (const uint32_t sample : samples) {
        if (depth == 16) {
            row.insert(row.end(), {uint8_t(sample >> 8), uint8_t(sample)});
            continue;
        }
        bits = bits << depth | sample;
        held += depth;
        if (held == 8) {
            row.push_back(uint8_t(bits));
            bits = 0;
            held = 0;
        }
    }
    if (held != 0) {
        row.push_back(uint8_t(bits << (8 - held)));
    }
    return row;
}

inline std::vector<uint8_t> Rows(const std::vector<std::vector<uint32_t>>& rows, uint8_t depth) {
    std::vector<uint8_t> out;
    for (const std::vector<uint32_t>& row : rows) {
        const std::vector<uint8_t> packed = Row(row, depth);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

} // namespace png_fixture
