// Moving one plane between interleaved pixels and the working rows.
#pragma once

#include <cstdint>

// A work value back to a pixel value: rounded (w + 16) / 32, clamped to 0 ... 255.
inline uint8_t WorkToPixel(int32_t work) {
    int32_t p = (work + 16) >> 5;
    p = p < 0 ? 0 : p;
    p = p > 255 ? 255 : p;
    return static_cast<uint8_t>(p);
}

// Plane k of `rows` source rows into input values and work values (value * 32).
void LoadPlane(uint8_t* const* sourceRows, uint8_t* const* inputRows, int16_t* const* workRows,
               int32_t rows, int32_t width, int32_t planes, int32_t k);

// Work rows back into plane k of `rows` destination rows.
void StorePlane(uint8_t* const* destRows, int16_t* const* workRows, int32_t rows, int32_t width,
                int32_t planes, int32_t k);
