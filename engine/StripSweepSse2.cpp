// The vector strip sweep with SSE2 only, the floor every processor the module runs on has.
#include "engine/StripSweepVector.h"

namespace {

struct Unpack128 {
    using W = __m128i;
    static W Low16(W a, W b) { return _mm_unpacklo_epi16(a, b); }
    static W High16(W a, W b) { return _mm_unpackhi_epi16(a, b); }
    static W Low32(W a, W b) { return _mm_unpacklo_epi32(a, b); }
    static W High32(W a, W b) { return _mm_unpackhi_epi32(a, b); }
    static W Low64(W a, W b) { return _mm_unpacklo_epi64(a, b); }
    static W High64(W a, W b) { return _mm_unpackhi_epi64(a, b); }
};

// Steps s0 ... s0 + 7 of a block inside every row into the ring, eight lanes at a time.
void LoadEightLanesAtATime(const StripRows& strip, Ring& ring, int32_t s0) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (int group = 0; group < lanes; group += half) {
        // Input value and activity byte travel together as the low and high byte of one
        // 16-bit entry, so that one transpose carries both.
        __m128i work[half];
        __m128i inputActivity[half];
        for (int j = 0; j < half; ++j) {
            const int k = group + j;
            const int32_t x = s0 - k;
            work[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(strip.work[k] + x));
            inputActivity[j] = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(strip.input[k] + x)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(strip.activity[k] + x)));
        }
        Transpose8x8<Unpack128>(work);
        Transpose8x8<Unpack128>(inputActivity);
        for (int i = 0; i < half; ++i) {
            const int32_t at = SlotOf(s0 + i) + group;
            _mm_store_si128(reinterpret_cast<__m128i*>(ring.work + at), work[i]);
            _mm_store_si128(reinterpret_cast<__m128i*>(ring.input + at),
                            _mm_slli_epi16(_mm_and_si128(inputActivity[i], lowByte), 5));
            const __m128i activity = _mm_srli_epi16(inputActivity[i], 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(ring.activity + at),
                             _mm_packus_epi16(activity, activity));
        }
    }
}

// Steps s0 ... s0 + 7 of a block inside every row back into the strip's rows, eight lanes at a
// time.
void StoreEightLanesAtATime(const StripRows& strip, const Ring& ring, int32_t s0) {
    const __m128i zero = _mm_setzero_si128();
    for (int group = 0; group < strip.count; group += half) {
        __m128i work[half];
        __m128i activity[half];
        for (int i = 0; i < half; ++i) {
            const int32_t at = SlotOf(s0 + i) + group;
            work[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(ring.work + at));
            activity[i] = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ring.activity + at)), zero);
        }
        Transpose8x8<Unpack128>(work);
        Transpose8x8<Unpack128>(activity);
        const int end = strip.count - group < half ? strip.count - group : half;
        for (int j = 0; j < end; ++j) {
            const int k = group + j;
            const int32_t x = s0 - k;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(strip.work[k] + x), work[j]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(strip.activity[k] + x),
                             _mm_packus_epi16(activity[j], activity[j]));
        }
    }
}

struct Sse2Ops {
    // Lanes 0-7 and 8-15, one 16-bit value each.
    struct V {
        __m128i lo;
        __m128i hi;
    };

    static V Set(int16_t value) { return {_mm_set1_epi16(value), _mm_set1_epi16(value)}; }
    static V LaneNumbers() {
        return {_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15)};
    }
    static V Load(const int16_t* p) {
        return {_mm_load_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_load_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
    static void Store(int16_t* p, V a) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), a.lo);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), a.hi);
    }
    static V LoadBytes(const uint8_t* p) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i zero = _mm_setzero_si128();
        return {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
    }
    // Lanes of 0 or 1 as sixteen bytes.
    static void StoreBytes(uint8_t* p, V a) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a.lo, a.hi));
    }

    static V Sub(V a, V b) { return {_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi)}; }
    static V SubSaturated(V a, V b) {
        return {_mm_subs_epi16(a.lo, b.lo), _mm_subs_epi16(a.hi, b.hi)};
    }
    static V And(V a, V b) { return {_mm_and_si128(a.lo, b.lo), _mm_and_si128(a.hi, b.hi)}; }
    static V Or(V a, V b) { return {_mm_or_si128(a.lo, b.lo), _mm_or_si128(a.hi, b.hi)}; }
    static V Greater(V a, V b) {
        return {_mm_cmpgt_epi16(a.lo, b.lo), _mm_cmpgt_epi16(a.hi, b.hi)};
    }
    static V Min(V a, V b) { return {_mm_min_epi16(a.lo, b.lo), _mm_min_epi16(a.hi, b.hi)}; }
    static V Max(V a, V b) { return {_mm_max_epi16(a.lo, b.lo), _mm_max_epi16(a.hi, b.hi)}; }
    // b where the mask is set, else a.
    static __m128i Pick(__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
    }
    static V Select(V mask, V a, V b) {
        return {Pick(mask.lo, a.lo, b.lo), Pick(mask.hi, a.hi, b.hi)};
    }

    // Lane k takes lane k - 1; lane 0 takes 0, or `fill`.
    static V Up(V a) {
        return {_mm_slli_si128(a.lo, 2),
                _mm_or_si128(_mm_slli_si128(a.hi, 2), _mm_srli_si128(a.lo, 14))};
    }
    static V UpFill(V a, int16_t fill) {
        const V up = Up(a);
        return {_mm_or_si128(up.lo, _mm_cvtsi32_si128(static_cast<uint16_t>(fill))), up.hi};
    }
    // Lane k takes lane k + 1; lane 15 takes 0, or `fill`.
    static V Down(V a) {
        return {_mm_or_si128(_mm_srli_si128(a.lo, 2), _mm_slli_si128(a.hi, 14)),
                _mm_srli_si128(a.hi, 2)};
    }
    static V DownFill(V a, int16_t fill) {
        const V down = Down(a);
        return {down.lo, _mm_insert_epi16(down.hi, fill, 7)};
    }

    static void LoadInside(const StripRows& strip, Ring& ring, int32_t s0) {
        LoadEightLanesAtATime(strip, ring, s0);
    }
    static void StoreInside(const StripRows& strip, const Ring& ring, int32_t s0) {
        StoreEightLanesAtATime(strip, ring, s0);
    }

    static uint32_t BitPairs(V mask) {
        return static_cast<uint32_t>(_mm_movemask_epi8(mask.lo)) |
               (static_cast<uint32_t>(_mm_movemask_epi8(mask.hi)) << 16);
    }

    // The flows' sums in 32 bits, in lane order.
    static constexpr int SlotOfLane(int k) { return k; }

    struct Sums {
        // The pull's weight as two 16-bit halves for a pairwise multiply; bfix is at most 65534
        // for every Radius (EngineConstantsTest), so each half fits.
        __m128i weight;
        __m128i roundHalf;
        __m128i limit;
        Sums(int32_t bfix, int32_t tpos)
            : weight(_mm_set1_epi32(((bfix - bfix / 2) << 16) | (bfix / 2))),
              roundHalf(_mm_set1_epi32(32768)), limit(_mm_set1_epi32(tpos)) {}

        static __m128i Abs(__m128i a) {
            const __m128i sign = _mm_srai_epi32(a, 31);
            return _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
        }
        // Eight lanes: their shifts and whether they lie outside.
        void RelaxEight(const int32_t* flows, __m128i pull, __m128i& shift,
                        __m128i& outside) const {
            const __m128i sumLow =
                _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(flows)),
                              _mm_madd_epi16(_mm_unpacklo_epi16(pull, pull), weight));
            const __m128i sumHigh =
                _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(flows + 4)),
                              _mm_madd_epi16(_mm_unpackhi_epi16(pull, pull), weight));
            shift = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(sumLow, roundHalf), 16),
                                    _mm_srai_epi32(_mm_add_epi32(sumHigh, roundHalf), 16));
            outside = _mm_packs_epi32(_mm_cmpgt_epi32(Abs(sumLow), limit),
                                      _mm_cmpgt_epi32(Abs(sumHigh), limit));
        }
        // shift: (flows + bfix * pull + 32768) >> 16 for each lane; outside: that sum's
        // magnitude above tpos.
        void Relax(const int32_t* flows, V pull, V& shift, V& outside) const {
            RelaxEight(flows, pull.lo, shift.lo, outside.lo);
            RelaxEight(flows + 8, pull.hi, shift.hi, outside.hi);
        }
    };
};

int32_t SweepSse2(const StripRows& strip) {
    return SweepVectorStrip<Sse2Ops>(strip);
}

} // namespace

const StripKernel sse2StripKernel = {"sse2", lanes, true, SweepSse2, nullptr, nullptr};
