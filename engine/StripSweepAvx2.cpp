// The vector strip sweep with AVX2 (this file alone is compiled for it; the dispatch in
// RelaxKernel.cpp calls it only where the processor has it).
#include <immintrin.h>

#include "engine/StripSweepVector.h"

namespace {

struct Avx2Ops {
    using V = __m256i;

    static V Set(int32_t value) { return _mm256_set1_epi32(value); }
    static V Lanes(int32_t first) {
        return _mm256_add_epi32(_mm256_set1_epi32(first),
                                _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static V Load(const int32_t* p) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    }
    static V Widen(const int16_t* p) {
        return _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void WidenBytes(const uint8_t* p, V& a, V& b) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        a = _mm256_cvtepu8_epi32(bytes);
        b = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes));
    }
    static void Narrow(int16_t* p, V a, V b) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p),
                           _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
    }

    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Greater(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    static V ShiftRight16(V a) { return _mm256_srai_epi32(a, 16); }
    static V Select(V mask, V a, V b) { return _mm256_blendv_epi8(a, b, mask); }
    static V Min(V a, V b) { return _mm256_min_epi32(a, b); }
    static V Max(V a, V b) { return _mm256_max_epi32(a, b); }
    static V Abs(V a) { return _mm256_abs_epi32(a); }
    static V Multiply(V a, V b) { return _mm256_mullo_epi32(a, b); }

    static V UpFill(V a, int32_t fill) {
        return _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)),
            _mm256_set1_epi32(fill), 0x01);
    }
    static V UpFrom(V a, V from) {
        return _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)),
            _mm256_permutevar8x32_epi32(from, _mm256_set1_epi32(7)), 0x01);
    }
    static V DownFrom(V a, V from) {
        return _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
            _mm256_permutevar8x32_epi32(from, _mm256_setzero_si256()), 0x80);
    }
    static V DownFill(V a, int32_t fill) {
        return _mm256_blend_epi32(
            _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
            _mm256_set1_epi32(fill), 0x80);
    }

    static int SignBits(V a) { return _mm256_movemask_ps(_mm256_castsi256_ps(a)); }
    static int LowBits(V a) { return SignBits(_mm256_slli_epi32(a, 31)); }

#if defined(__x86_64__)
    // The indices two at a time through general registers.
    struct IndexPairs {
        int64_t pair[4];
    };
    static IndexPairs PairsOf(V differences) {
        const __m128i low = _mm256_castsi256_si128(differences);
        const __m128i high = _mm256_extracti128_si256(differences, 1);
        return {{_mm_cvtsi128_si64(low), _mm_extract_epi64(low, 1), _mm_cvtsi128_si64(high),
                 _mm_extract_epi64(high, 1)}};
    }
    static void Flows(const int32_t* table, V right, V down, V up, V left, int32_t* flows) {
        const IndexPairs r = PairsOf(right);
        const IndexPairs d = PairsOf(down);
        const IndexPairs u = PairsOf(up);
        const IndexPairs l = PairsOf(left);
        for (int i = 0; i < 4; ++i) {
            flows[2 * i] =
                table[static_cast<int32_t>(r.pair[i])] + table[static_cast<int32_t>(d.pair[i])] +
                table[static_cast<int32_t>(u.pair[i])] + table[static_cast<int32_t>(l.pair[i])];
            flows[2 * i + 1] = table[static_cast<int32_t>(r.pair[i] >> 32)] +
                               table[static_cast<int32_t>(d.pair[i] >> 32)] +
                               table[static_cast<int32_t>(u.pair[i] >> 32)] +
                               table[static_cast<int32_t>(l.pair[i] >> 32)];
        }
    }
#else
    // Without 64-bit registers the indices go through memory, which store forwarding serves.
    static void Flows(const int32_t* table, V right, V down, V up, V left, int32_t* flows) {
        alignas(32) int32_t r[8];
        alignas(32) int32_t d[8];
        alignas(32) int32_t u[8];
        alignas(32) int32_t l[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), right);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d), down);
        _mm256_store_si256(reinterpret_cast<__m256i*>(u), up);
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), left);
        // Unrolled, so that no counter takes one of the few general registers.
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            flows[i] = table[r[i]] + table[d[i]] + table[u[i]] + table[l[i]];
        }
    }
#endif
};

int32_t SweepAvx2(const StripRows& strip) {
    return SweepVectorStrip<Avx2Ops>(strip);
}

} // namespace

const StripKernel avx2StripKernel = {"avx2", lanes, true, SweepAvx2};
