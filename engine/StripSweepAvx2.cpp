// The vector strip sweep with AVX2 (this file alone is compiled for it; the dispatch in
// RelaxKernel.cpp calls it only where the processor has it).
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

    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V SubSaturated(V a, V b) { return _mm256_subs_epi16(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Greater(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
    static V Min(V a, V b) { return _mm256_min_epi16(a, b); }
    static V Max(V a, V b) { return _mm256_max_epi16(a, b); }
    // b where the mask is set, else a.
    static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); }

    // Lane k takes lane k - 1; lane 0 takes 0, or `fill`.
    static V Up(V a) { return _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 14); }
    static V UpFill(V a, int16_t fill) {
        return _mm256_or_si256(
            Up(a), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<uint16_t>(fill))));
    }
    // Lane k takes lane k + 1; lane 15 takes 0, or `fill`.
    static V Down(V a) { return _mm256_alignr_epi8(_mm256_permute2x128_si256(a, a, 0x81), a, 2); }
    static V DownFill(V a, int16_t fill) {
        const V down = Down(a);
        // Lane 15 alone, by way of a blend of words 7 and 15 inside a blend of dword 7.
        return _mm256_blend_epi32(down, _mm256_blend_epi16(down, _mm256_set1_epi16(fill), 0x80),
                                  0x80);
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

    // The sum of the four flows of each lane, by scalar table loads: the differences go through
    // memory, where each index is one sign-extending load.
    static void Flows(const int32_t* table, V right, V down, V up, V left, int32_t* flows) {
        alignas(32) int16_t r[16];
        alignas(32) int16_t d[16];
        alignas(32) int16_t u[16];
        alignas(32) int16_t l[16];
        Store(r, right);
        Store(d, down);
        Store(u, up);
        Store(l, left);
        // Keeps the compiler from reading the differences back out of vectors, which costs two
        // or three instructions where the load costs one.
        asm("" : "+m"(r), "+m"(d), "+m"(u), "+m"(l));
        // Unrolled, so that no counter takes a general register and the slots fold to constants.
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            flows[SlotOfLane(k)] = table[r[k]] + table[d[k]] + table[u[k]] + table[l[k]];
        }
    }
};

int32_t SweepAvx2(const StripRows& strip) {
    return SweepVectorStrip<Avx2Ops>(strip);
}

} // namespace

const StripKernel avx2StripKernel = {"avx2", lanes, true, SweepAvx2};
