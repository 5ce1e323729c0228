// The test image of the preview's tests and its Wine timing: noise over ramps, so that smoothing
// changes most pixels and every misplaced offset shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

#include "host/core/HostImage.h"

namespace preview_testing_images {

inline veltane::host::Image8 NoisyImage(int32_t width, int32_t height, int32_t planes,
                                        uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-40, 40);
    veltane::host::Image8 image(width, height, planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                const int base = (x * (p + 1) + y * 2) % 200 + 20;
                image.At(x, y, p) = uint8_t(std::clamp(base + noise(random), 0, 255));
            }
        }
    }
    return image;
}

} // namespace preview_testing_images
