// An interleaved 8-bit image: `planes` bytes per pixel, rows tightly packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltane::host {

// Holds a small image by value, with the pixels in one vector, so that copying, moving and
// comparing whole images need no code of their own.
struct Image8 {
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    std::vector<uint8_t> pixels;

    Image8() = default;
    Image8(int32_t width, int32_t height, int32_t planes, uint8_t fill = 0)
        : width(width), height(height), planes(planes),
          pixels(size_t(width) * size_t(height) * size_t(planes), fill) {}

    size_t RowBytes() const { return size_t(width) * size_t(planes); }
    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    uint8_t* Pixel(int32_t x, int32_t y) { return pixels.data() + Offset(x, y); }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return pixels.data() + Offset(x, y); }
    uint8_t& At(int32_t x, int32_t y, int32_t plane) { return Pixel(x, y)[plane]; }
    uint8_t At(int32_t x, int32_t y, int32_t plane) const { return Pixel(x, y)[plane]; }

    bool operator==(const Image8&) const = default;

private:
    // Pixel and At both rest on this and check no bounds. In an image 10 wide with 3 planes, x 2
    // and y 1 give 1 * 30 + 2 * 3 = 36.
    size_t Offset(int32_t x, int32_t y) const {
        return size_t(y) * RowBytes() + size_t(x) * size_t(planes);
    }
};

} // namespace veltane::host
