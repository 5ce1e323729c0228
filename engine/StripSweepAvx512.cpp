// The vector strip sweep with AVX-512 (this file alone is compiled for it; the dispatch in
// RelaxKernel.cpp calls it only where the processor and the system have it). The sweep itself is
// the AVX2 one; what changes is where a step's flows come from.
//
// Table lookups are scalar loads, sixty-four a step, and they bound the AVX2 sweep. Here each
// flow is computed from the table's shape instead, sixteen lanes at a time in double precision,
// where every product and sum is exact (ResponseShape.h), so the flows are the table's to the
// bit; each table is checked against its shape, every difference a sweep can meet, before the
// shape is used. Computing takes longer from a step's input to its result than a load does, and
// each step waits for the one before it, so strips are swept two at a time with their steps in
// turn (SweepVectorStripPairWith): one strip's steps fill the other's waits.
#include "engine/ResponseShape.h"
#include "engine/StripSweepAvx2Ops.h"

namespace {

// A shape's numbers, sixteen or eight lanes wide.
struct ShapeVectors {
    __m512i riseEnd;
    __m512i cutEnd;
    __m512i largest;
    __m512d riseSlope;
    __m512d fallStart;
    __m512d fallSlope;

    explicit ShapeVectors(const ResponseShape& shape)
        : riseEnd(_mm512_set1_epi32(shape.riseEnd)), cutEnd(_mm512_set1_epi32(shape.cutEnd)),
          largest(_mm512_set1_epi32(8191)), riseSlope(_mm512_set1_pd(shape.riseSlope)),
          fallStart(_mm512_set1_pd(shape.fallStart)), fallSlope(_mm512_set1_pd(shape.fallSlope)) {}
};

// One piece's line at eight differences: start + slope * a, the rising piece (start 0) where
// `rising` is set.
inline __m512d LineAt(const ShapeVectors& c, __m512d a, __mmask8 rising) {
    const __m512d slope = _mm512_mask_blend_pd(rising, c.fallSlope, c.riseSlope);
    const __m512d start = _mm512_maskz_mov_pd(static_cast<__mmask8>(~rising), c.fallStart);
    return _mm512_fmadd_pd(a, slope, start);
}

// The flows of sixteen differences.
inline __m512i FlowsOf(const ShapeVectors& c, __m256i differences) {
    const __m512i d = _mm512_cvtepi16_epi32(differences);
    const __m512i a = _mm512_min_epi32(_mm512_abs_epi32(d), c.largest);
    const __mmask16 flowing = _mm512_cmplt_epi32_mask(a, c.cutEnd);
    const __mmask16 rising = _mm512_cmplt_epi32_mask(a, c.riseEnd);
    const __mmask16 negative = _mm512_movepi32_mask(d);
    const __m512d low =
        LineAt(c, _mm512_cvtepi32_pd(_mm512_castsi512_si256(a)), static_cast<__mmask8>(rising));
    const __m512d high = LineAt(c, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1)),
                                static_cast<__mmask8>(rising >> 8));
    const __m512i magnitude = _mm512_maskz_mov_epi32(
        flowing, _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)),
                                    _mm512_cvttpd_epi32(high), 1));
    return _mm512_mask_sub_epi32(magnitude, negative, _mm512_setzero_si512(), magnitude);
}

// The flows of a sweep whose table has a checked shape, computed for all sixteen lanes (the
// lanes past a short strip's rows cost nothing extra).
template <typename Ops, int rowLanes> struct ComputedFlows {
    ShapeVectors shape;
    __m512i slotOrder;

    explicit ComputedFlows(const StripRows& strip)
        : shape(*strip.shape),
          // Ops::Sums takes lanes 0-3 and 8-11, then 4-7 and 12-15.
          slotOrder(_mm512_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)) {}

    __attribute__((always_inline)) void Sum(__m256i right, __m256i down, __m256i up, __m256i left,
                                            int32_t* flows) const {
        const __m512i sum =
            _mm512_add_epi32(_mm512_add_epi32(FlowsOf(shape, right), FlowsOf(shape, down)),
                             _mm512_add_epi32(FlowsOf(shape, up), FlowsOf(shape, left)));
        _mm512_store_si512(flows, _mm512_permutexvar_epi32(slotOrder, sum));
    }
};

bool ComputesTable(const ResponseShape& shape, const int32_t* table) {
    const ShapeVectors vectors(shape);
    // Every difference of two work values, and the lanes outside a strip's rows besides.
    for (int32_t d = -16384; d < 16384; d += 16) {
        alignas(32) int16_t differences[16];
        for (int32_t k = 0; k < 16; ++k) {
            differences[k] = static_cast<int16_t>(d + k);
        }
        alignas(64) int32_t flows[16];
        _mm512_store_si512(
            flows,
            FlowsOf(vectors, _mm256_load_si256(reinterpret_cast<const __m256i*>(differences))));
        for (int32_t k = 0; k < 16; ++k) {
            if (flows[k] != table[d + k]) {
                return false;
            }
        }
    }
    return true;
}

int32_t SweepAvx512(const StripRows& strip) {
    // A short strip looks up the flows of its few rows only.
    if (strip.shape == nullptr || strip.count <= 8) {
        return SweepVectorStripOf<Avx2Ops, TableFlows>(strip);
    }
    return SweepVectorStripOf<Avx2Ops, ComputedFlows>(strip);
}

int32_t SweepAvx512Pair(const StripRows& upper, const StripRows& lower) {
    if (upper.shape == nullptr) {
        return SweepVectorStripPairWith<Avx2Ops, TableFlows<Avx2Ops, lanes>>(upper, lower);
    }
    return SweepVectorStripPairWith<Avx2Ops, ComputedFlows<Avx2Ops, lanes>>(upper, lower);
}

} // namespace

const StripKernel avx512StripKernel = {"avx512",    lanes,         true,
                                       SweepAvx512, ComputesTable, SweepAvx512Pair};
