#include "engine/PlaneTransfer.h"

#include <cstddef>

void LoadPlane(uint8_t* const* sourceRows, uint8_t* const* inputRows, int16_t* const* workRows,
               int32_t rows, int32_t width, int32_t planes, int32_t k) {
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* source = sourceRows[i] + k;
        uint8_t* input = inputRows[i];
        int16_t* work = workRows[i];
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t value = source[static_cast<ptrdiff_t>(x) * planes];
            input[x] = value;
            work[x] = static_cast<int16_t>(value * 32);
        }
    }
}

void StorePlane(uint8_t* const* destRows, int16_t* const* workRows, int32_t rows, int32_t width,
                int32_t planes, int32_t k) {
    for (int32_t i = 0; i < rows; ++i) {
        const int16_t* work = workRows[i];
        uint8_t* dest = destRows[i] + k;
        for (int32_t x = 0; x < width; ++x) {
            dest[static_cast<ptrdiff_t>(x) * planes] = WorkToPixel(work[x]);
        }
    }
}
