// A PNG signature and a header chunk with its right checksum, and nothing after it: the reader
// judges sizes and depth from the header before it looks for image data.
#pragma once

#include <cstdint>
#include <vector>

#include <zlib.h>

inline std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height, uint8_t depth = 8,
                                          uint8_t colourType = 2) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    const auto put32 = [&bytes](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    };
    put32(width);
    put32(height);
    bytes.insert(bytes.end(), {depth, colourType, 0, 0, 0});
    put32(uint32_t(crc32(0, bytes.data() + 12, 17)));
    return bytes;
}
