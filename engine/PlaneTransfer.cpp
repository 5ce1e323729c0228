#include "engine/PlaneTransfer.h"

#include <emmintrin.h>

#include <cstddef>

namespace {

constexpr int32_t pixelsAtATime = 16;

// Sixteen pixels of three interleaved planes (48 bytes from p) split into one vector per plane.
// Each round interleaves the bytes of the first 24 with those of the last 24; after four rounds
// byte 16c + i holds byte 3i + c.
void SplitThreePlanes(const uint8_t* p, __m128i plane[3]) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    for (int round = 0; round < 4; ++round) {
        const __m128i low = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
        const __m128i middle = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
        const __m128i high = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
        a = low;
        b = middle;
        c = high;
    }
    plane[0] = a;
    plane[1] = b;
    plane[2] = c;
}

// Sixteen input values and their work values (value * 32).
void StoreInputAndWork(__m128i values, uint8_t* input, int16_t* work) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(input), values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work),
                     _mm_slli_epi16(_mm_unpacklo_epi8(values, zero), 5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(work + 8),
                     _mm_slli_epi16(_mm_unpackhi_epi8(values, zero), 5));
}

// Sixteen work values as pixel values (WorkToPixel), in one vector of bytes.
__m128i PixelsOfWork(const int16_t* work) {
    const __m128i half = _mm_set1_epi16(16);
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(work + 8));
    // Work values lie in -8191 ... 8191, so adding the half cannot wrap; the unsigned
    // saturation of the pack is the clamp.
    return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(low, half), 5),
                            _mm_srai_epi16(_mm_add_epi16(high, half), 5));
}

} // namespace

void LoadPlane(uint8_t* const* sourceRows, uint8_t* const* inputRows, int16_t* const* workRows,
               int32_t rows, int32_t width, int32_t planes, int32_t k) {
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* source = sourceRows[i] + k;
        uint8_t* input = inputRows[i];
        int16_t* work = workRows[i];
        int32_t x = 0;
        if (planes == 3) {
            // Each group's 48 bytes start at plane 0 of its first pixel and end with its last.
            for (; x + pixelsAtATime <= width; x += pixelsAtATime) {
                __m128i plane[3];
                SplitThreePlanes(sourceRows[i] + static_cast<ptrdiff_t>(x) * 3, plane);
                StoreInputAndWork(plane[k], input + x, work + x);
            }
        } else if (planes == 1) {
            for (; x + pixelsAtATime <= width; x += pixelsAtATime) {
                StoreInputAndWork(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x)),
                                  input + x, work + x);
            }
        }
        for (; x < width; ++x) {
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
        int32_t x = 0;
        if (planes == 1) {
            for (; x + pixelsAtATime <= width; x += pixelsAtATime) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x), PixelsOfWork(work + x));
            }
        } else {
            // One byte store a pixel: the other planes' bytes between them may be written by
            // other threads at the same time, so they are never read and written back.
            for (; x + pixelsAtATime <= width; x += pixelsAtATime) {
                __m128i pixels = PixelsOfWork(work + x);
                uint8_t* out = dest + static_cast<ptrdiff_t>(x) * planes;
                for (int group = 0; group < pixelsAtATime / 4; ++group) {
                    uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(pixels));
                    pixels = _mm_srli_si128(pixels, 4);
                    for (int j = 0; j < 4; ++j) {
                        out[(4 * group + j) * planes] = static_cast<uint8_t>(four);
                        four >>= 8;
                    }
                }
            }
        }
        for (; x < width; ++x) {
            dest[static_cast<ptrdiff_t>(x) * planes] = WorkToPixel(work[x]);
        }
    }
}
