// The vector operations of the sixteen-lane sweep in AVX2, shared by the kernels that have AVX2
// at least (StripSweepAvx2.cpp, StripSweepAvx512.cpp). Like StripSweepVector.h, everything here
// has internal linkage, so each file compiles its own copy for its own instruction set.
#pragma once

#include <immintrin.h>

#include "engine/StripSweepVector.h"

namespace {

struct Avx2Ops {
    // The sixteen lanes, one 16-bit value each.
    using V = __m256i;

    static V Set(int16_t value) { return _mm256_set1_epi16(value); }
    static V LaneNumbers() {
        return _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    }
    static V Load(const int16_t* p) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(int16_t* p, V a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a); }
    static V LoadBytes(const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // Lanes of 0 or 1 as sixteen bytes.
    static void StoreBytes(uint8_t* p, V a) {
        _mm_store_si128(
            reinterpret_cast<__m128i*>(p),
            _mm_packus_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1)));
    }

    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V SubSaturated(V a, V b) { return _mm256_subs_epi16(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V Min(V a, V b) { return _mm256_min_epi16(a, b); }
    static V Max(V a, V b) { return _mm256_max_epi16(a, b); }
    // b where the mask is set, else a.
    static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); }

    // Lane k takes lane k - 1; lane 0 takes 0, or `fill`. Each 128-bit half shifts in the last
    // lane of the vector made of `before` (low half) and a's low half (high half).
    static V UpFrom(V a, V before) {
        return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, before, 0x02), 14);
    }
    static V Up(V a) { return UpFrom(a, _mm256_setzero_si256()); }
    static V UpFill(V a, int16_t fill) { return UpFrom(a, _mm256_set1_epi16(fill)); }
    // Lane k takes lane k + 1; lane 15 takes 0, or `fill`. Each half shifts in the first lane of
    // the vector made of a's high half (low half) and `after` (high half).
    static V DownFrom(V a, V after) {
        return _mm256_alignr_epi8(_mm256_permute2x128_si256(a, after, 0x21), a, 2);
    }
    static V Down(V a) { return DownFrom(a, _mm256_setzero_si256()); }
    static V DownFill(V a, int16_t fill) { return DownFrom(a, _mm256_set1_epi16(fill)); }

    // The interleaves of a transpose, one 8 x 8 transpose in each 128-bit half.
    struct Unpack256 {
        using W = __m256i;
        static W Low16(W a, W b) { return _mm256_unpacklo_epi16(a, b); }
        static W High16(W a, W b) { return _mm256_unpackhi_epi16(a, b); }
        static W Low32(W a, W b) { return _mm256_unpacklo_epi32(a, b); }
        static W High32(W a, W b) { return _mm256_unpackhi_epi32(a, b); }
        static W Low64(W a, W b) { return _mm256_unpacklo_epi64(a, b); }
        static W High64(W a, W b) { return _mm256_unpackhi_epi64(a, b); }
    };
    static __m256i Pair(__m128i low, __m128i high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    // Lane k's eight input and activity bytes, interleaved as the low and high byte of 16-bit
    // entries so that one transpose carries both.
    static __m128i InputActivity(const StripRows& strip, int k, int32_t x) {
        return _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(strip.input[k] + x)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(strip.activity[k] + x)));
    }
    // Lanes j and j + 8 share a vector, so the two halves of the strip transpose together.
    static void LoadInside(const StripRows& strip, Ring& ring, int32_t s0) {
        __m256i work[half];
        __m256i inputActivity[half];
        for (int j = 0; j < half; ++j) {
            const int32_t x = s0 - j;
            work[j] = Pair(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip.work[j] + x)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip.work[j + half] + x - half)));
            inputActivity[j] =
                Pair(InputActivity(strip, j, x), InputActivity(strip, j + half, x - half));
        }
        Transpose8x8<Unpack256>(work);
        Transpose8x8<Unpack256>(inputActivity);
        const __m256i lowByte = _mm256_set1_epi16(0x00FF);
        for (int i = 0; i < half; ++i) {
            const int32_t at = SlotOf(s0 + i);
            Store(ring.work + at, work[i]);
            Store(ring.input + at,
                  _mm256_slli_epi16(_mm256_and_si256(inputActivity[i], lowByte), 5));
            StoreBytes(ring.activity + at, _mm256_srli_epi16(inputActivity[i], 8));
        }
    }
    static void StoreInside(const StripRows& strip, const Ring& ring, int32_t s0) {
        __m256i work[half];
        __m256i activity[half];
        for (int i = 0; i < half; ++i) {
            const int32_t at = SlotOf(s0 + i);
            work[i] = Load(ring.work + at);
            activity[i] = LoadBytes(ring.activity + at);
        }
        Transpose8x8<Unpack256>(work);
        Transpose8x8<Unpack256>(activity);
        for (int j = 0; j < half; ++j) {
            const __m256i bytes = _mm256_packus_epi16(activity[j], activity[j]);
            if (j < strip.count) {
                const int32_t x = s0 - j;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(strip.work[j] + x),
                                 _mm256_castsi256_si128(work[j]));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(strip.activity[j] + x),
                                 _mm256_castsi256_si128(bytes));
            }
            if (j + half < strip.count) {
                const int32_t x = s0 - j - half;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(strip.work[j + half] + x),
                                 _mm256_extracti128_si256(work[j], 1));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(strip.activity[j + half] + x),
                                 _mm256_extracti128_si256(bytes, 1));
            }
        }
    }

    static uint32_t BitPairs(V mask) { return static_cast<uint32_t>(_mm256_movemask_epi8(mask)); }

    // The flows' sums in 32 bits. Relax takes them as vectors of lanes 0-3 and 8-11 and of lanes
    // 4-7 and 12-15, the order in which 32-bit lanes pack back into 16-bit ones.
    static constexpr int SlotOfLane(int k) { return (k & 3) | ((k & 4) << 1) | ((k & 8) >> 1); }

    struct Sums {
        // The pull's weight as two 16-bit halves for a pairwise multiply; bfix is at most 65534
        // for every Radius (EngineConstantsTest), so each half fits.
        __m256i weight;
        __m256i roundHalf;
        __m256i limit;
        Sums(int32_t bfix, int32_t tpos)
            : weight(_mm256_set1_epi32(((bfix - bfix / 2) << 16) | (bfix / 2))),
              roundHalf(_mm256_set1_epi32(32768)), limit(_mm256_set1_epi32(tpos)) {}

        // shift: (flows + bfix * pull + 32768) >> 16 for each lane; outside: that sum's
        // magnitude above tpos.
        void Relax(const int32_t* flows, V pull, V& shift, V& outside) const {
            const __m256i sumLow =
                _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(flows)),
                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(pull, pull), weight));
            const __m256i sumHigh =
                _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(flows + 8)),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(pull, pull), weight));
            shift = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(sumLow, roundHalf), 16),
                                       _mm256_srai_epi32(_mm256_add_epi32(sumHigh, roundHalf), 16));
            outside = _mm256_packs_epi32(_mm256_cmpgt_epi32(_mm256_abs_epi32(sumLow), limit),
                                         _mm256_cmpgt_epi32(_mm256_abs_epi32(sumHigh), limit));
        }
    };
};

} // namespace
