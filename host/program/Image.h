// An 8-bit image as files hold it: rows top to bottom, channels interleaved.
#pragma once

#include <cstdint>
#include <vector>

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels;

    size_t RowBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
};
