// The vector strip sweep with SSE2 only, the floor every processor the module runs on has.
#include "engine/StripSweepVector.h"

namespace {

struct Sse2Ops {
    // Lanes 0-3 and 4-7.
    struct V {
        __m128i lo;
        __m128i hi;
    };

    static V Set(int32_t value) { return {_mm_set1_epi32(value), _mm_set1_epi32(value)}; }
    static V Lanes(int32_t first) {
        return {_mm_setr_epi32(first, first + 1, first + 2, first + 3),
                _mm_setr_epi32(first + 4, first + 5, first + 6, first + 7)};
    }
    static V Load(const int32_t* p) {
        return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(p + 4))};
    }
    // Eight aligned 16-bit values, sign-extended.
    static V Widen(const int16_t* p) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        return {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16),
                _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)};
    }
    // Sixteen aligned bytes, zero-extended into two vectors.
    static void WidenBytes(const uint8_t* p, V& a, V& b) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_unpacklo_epi8(x, zero);
        const __m128i high = _mm_unpackhi_epi8(x, zero);
        a = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero)};
        b = {_mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
    }
    // Sixteen saturated 16-bit values, aligned.
    static void Narrow(int16_t* p, V a, V b) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(a.lo, a.hi));
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), _mm_packs_epi32(b.lo, b.hi));
    }

    static V Add(V a, V b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
    static V Sub(V a, V b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
    static V And(V a, V b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
    static V Or(V a, V b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
    static V Greater(V a, V b) {
        return {_mm_cmpgt_epi32(a.lo, b.lo), _mm_cmpgt_epi32(a.hi, b.hi)};
    }
    static V ShiftRight16(V a) { return {_mm_srai_epi32(a.lo, 16), _mm_srai_epi32(a.hi, 16)}; }
    // b where the mask is set, else a.
    static __m128i Pick(__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
    }
    static V Select(V mask, V a, V b) {
        return {Pick(mask.lo, a.lo, b.lo), Pick(mask.hi, a.hi, b.hi)};
    }
    static V Min(V a, V b) {
        return {Pick(_mm_cmpgt_epi32(a.lo, b.lo), a.lo, b.lo),
                Pick(_mm_cmpgt_epi32(a.hi, b.hi), a.hi, b.hi)};
    }
    static V Max(V a, V b) {
        return {Pick(_mm_cmpgt_epi32(b.lo, a.lo), a.lo, b.lo),
                Pick(_mm_cmpgt_epi32(b.hi, a.hi), a.hi, b.hi)};
    }
    static __m128i Abs(__m128i a) {
        const __m128i sign = _mm_srai_epi32(a, 31);
        return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
    }
    static V Abs(V a) { return {Abs(a.lo), Abs(a.hi)}; }
    // The low 32 bits of each product, as a 32-bit multiply gives them.
    static __m128i Multiply(__m128i a, __m128i b) {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static V Multiply(V a, V b) { return {Multiply(a.lo, b.lo), Multiply(a.hi, b.hi)}; }

    // Lanes moved up by one: lane 0 takes `fill`, or lane 7 of `from`.
    static V UpFill(V a, int32_t fill) {
        return {_mm_or_si128(_mm_slli_si128(a.lo, 4), _mm_cvtsi32_si128(fill)),
                _mm_or_si128(_mm_slli_si128(a.hi, 4), _mm_srli_si128(a.lo, 12))};
    }
    static V UpFrom(V a, V from) {
        return {_mm_or_si128(_mm_slli_si128(a.lo, 4), _mm_srli_si128(from.hi, 12)),
                _mm_or_si128(_mm_slli_si128(a.hi, 4), _mm_srli_si128(a.lo, 12))};
    }
    // Lanes moved down by one: lane 7 takes lane 0 of `from`, or `fill`.
    static V DownFrom(V a, V from) {
        return {_mm_or_si128(_mm_srli_si128(a.lo, 4), _mm_slli_si128(a.hi, 12)),
                _mm_or_si128(_mm_srli_si128(a.hi, 4), _mm_slli_si128(from.lo, 12))};
    }
    static V DownFill(V a, int32_t fill) {
        return {_mm_or_si128(_mm_srli_si128(a.lo, 4), _mm_slli_si128(a.hi, 12)),
                _mm_or_si128(_mm_srli_si128(a.hi, 4), _mm_slli_si128(_mm_cvtsi32_si128(fill), 12))};
    }

    static int SignBits(V a) {
        return _mm_movemask_ps(_mm_castsi128_ps(a.lo)) |
               (_mm_movemask_ps(_mm_castsi128_ps(a.hi)) << 4);
    }
    static int LowBits(V a) {
        return SignBits({_mm_slli_epi32(a.lo, 31), _mm_slli_epi32(a.hi, 31)});
    }

    // The sum of the four flows of each lane, by scalar table loads.
    static void Flows(const int32_t* table, V right, V down, V up, V left, int32_t* flows) {
        alignas(16) int32_t r[8];
        alignas(16) int32_t d[8];
        alignas(16) int32_t u[8];
        alignas(16) int32_t l[8];
        Store(r, right);
        Store(d, down);
        Store(u, up);
        Store(l, left);
        for (int i = 0; i < 8; ++i) {
            flows[i] = table[r[i]] + table[d[i]] + table[u[i]] + table[l[i]];
        }
    }
    static void Store(int32_t* p, V a) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), a.lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), a.hi);
    }
};

int32_t SweepSse2(const StripRows& strip) {
    return SweepVectorStrip<Sse2Ops>(strip);
}

} // namespace

const StripKernel sse2StripKernel = {"sse2", lanes, true, SweepSse2};
