#include "engine/RelaxKernelWide.h"

// Layout. A strip of sixteen rows streams through a small ring of "skewed" steps: entry (s, k)
// holds lane k's value at column s - k, so the pixels of one diagonal step s (independent of each
// other, see RelaxKernel.cpp) sit side by side, lanes 0-7 in one vector and 8-15 in another. In
// that layout the right neighbours of step s are step s + 1, the left ones step s - 1 (already
// new), the pixel above lane k is lane k - 1 of step s - 1 (new) and the pixel below is lane k + 1
// of step s + 1 (old). Blocks of eight steps are transposed in ahead of the sweep and back out
// behind it, so the ring stays in the first-level cache.
//
// The row above the strip comes in through lane 0 and the row below through lane 15; a strip of
// fewer rows carries the row below as an extra lane that is never visited. Activity follows the
// portable kernel's scheme: a lane's byte is settled one step late from its own wakes and those of
// the lane below; wakes into the rows above and below go straight to their activity rows.
//
// The table lookups are scalar loads: on the processors this is made for they outrun vector
// gathers by far.

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstring>

namespace {

constexpr int lanes = 16;
constexpr int half = 8;
constexpr int32_t ringSteps = 32;
constexpr int32_t ringMask = ringSteps - 1;

// Bytes of eight 0/1 flags from an eight-bit mask.
constexpr std::array<uint64_t, 256> MakeByteFlags() {
    std::array<uint64_t, 256> flags = {};
    for (int m = 0; m < 256; ++m) {
        for (int k = 0; k < 8; ++k) {
            if ((m >> k) & 1) {
                flags[m] |= uint64_t{1} << (8 * k);
            }
        }
    }
    return flags;
}

constexpr std::array<uint64_t, 256> byteFlags = MakeByteFlags();

struct Ring {
    alignas(32) int16_t work[ringSteps * lanes];
    alignas(32) int16_t input[ringSteps * lanes]; // input value * 32
    alignas(32) uint8_t activity[ringSteps * lanes];
};

inline int32_t SlotOf(int32_t s) {
    return (s & ringMask) * lanes;
}

// Lanes at and past `count` read the row below (work and activity, never written back) and any
// input row.
struct StripRows {
    const uint8_t* input[lanes];
    int16_t* work[lanes];
    uint8_t* activity[lanes];
    const int16_t* above;
    const int16_t* below;
    uint8_t* aboveActivity;
    uint8_t* belowActivity;
    int32_t count; // rows of the strip, 1 ... 16
    int32_t width;
};

__attribute__((target("avx2"))) inline void Transpose8x16(__m128i m[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]);
    const __m128i a1 = _mm_unpackhi_epi16(m[0], m[1]);
    const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]);
    const __m128i a3 = _mm_unpackhi_epi16(m[2], m[3]);
    const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]);
    const __m128i a5 = _mm_unpackhi_epi16(m[4], m[5]);
    const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]);
    const __m128i a7 = _mm_unpackhi_epi16(m[6], m[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    m[0] = _mm_unpacklo_epi64(b0, b4);
    m[1] = _mm_unpackhi_epi64(b0, b4);
    m[2] = _mm_unpacklo_epi64(b1, b5);
    m[3] = _mm_unpackhi_epi64(b1, b5);
    m[4] = _mm_unpacklo_epi64(b2, b6);
    m[5] = _mm_unpackhi_epi64(b2, b6);
    m[6] = _mm_unpacklo_epi64(b3, b7);
    m[7] = _mm_unpackhi_epi64(b3, b7);
}

// Whether every lane has the block's eight columns inside its row.
inline bool BlockInside(int32_t s0, int32_t width) {
    return s0 >= lanes - 1 && s0 + half - 1 <= width - 1;
}

// Steps s0 ... s0 + 7 into the ring; columns outside a row read as 0.
__attribute__((target("avx2"))) void LoadBlock(const StripRows& strip, Ring& ring, int32_t s0) {
    if (BlockInside(s0, strip.width)) {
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
            Transpose8x16(work);
            Transpose8x16(inputActivity);
            const __m128i lowByte = _mm_set1_epi16(0x00FF);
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
        return;
    }
    for (int32_t i = 0; i < half; ++i) {
        const int32_t at = SlotOf(s0 + i);
        for (int k = 0; k < lanes; ++k) {
            const int32_t x = s0 + i - k;
            const bool inside = x >= 0 && x < strip.width;
            ring.work[at + k] = inside ? strip.work[k][x] : int16_t{0};
            ring.input[at + k] = inside ? static_cast<int16_t>(32 * strip.input[k][x]) : int16_t{0};
            ring.activity[at + k] = inside ? strip.activity[k][x] : uint8_t{0};
        }
    }
}

// Steps s0 ... s0 + 7 back into the strip's own rows.
__attribute__((target("avx2"))) void StoreBlock(const StripRows& strip, const Ring& ring,
                                                int32_t s0) {
    if (BlockInside(s0, strip.width)) {
        for (int group = 0; group < strip.count; group += half) {
            __m128i work[half];
            __m128i activity[half];
            for (int i = 0; i < half; ++i) {
                const int32_t at = SlotOf(s0 + i) + group;
                work[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(ring.work + at));
                activity[i] = _mm_cvtepu8_epi16(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ring.activity + at)));
            }
            Transpose8x16(work);
            Transpose8x16(activity);
            const int end = strip.count - group < half ? strip.count - group : half;
            for (int j = 0; j < end; ++j) {
                const int k = group + j;
                const int32_t x = s0 - k;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(strip.work[k] + x), work[j]);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(strip.activity[k] + x),
                                 _mm_packus_epi16(activity[j], activity[j]));
            }
        }
        return;
    }
    for (int32_t i = 0; i < half; ++i) {
        const int32_t at = SlotOf(s0 + i);
        for (int k = 0; k < strip.count; ++k) {
            const int32_t x = s0 + i - k;
            if (x >= 0 && x < strip.width) {
                strip.work[k][x] = ring.work[at + k];
                strip.activity[k][x] = ring.activity[at + k];
            }
        }
    }
}

// Whether no lane has its activity byte set in steps s0 ... s0 + 7.
__attribute__((target("avx2"))) inline bool QuietBlock(const Ring& ring, int32_t s0) {
    const __m256i* bytes = reinterpret_cast<const __m256i*>(ring.activity + SlotOf(s0));
    const __m256i any = _mm256_or_si256(
        _mm256_or_si256(_mm256_load_si256(bytes), _mm256_load_si256(bytes + 1)),
        _mm256_or_si256(_mm256_load_si256(bytes + 2), _mm256_load_si256(bytes + 3)));
    return _mm256_testz_si256(any, any) != 0;
}

__attribute__((target("avx2"))) inline __m256i LoadWide(const int16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

inline int32_t ClampColumn(int32_t x, int32_t width) {
    return x < 0 ? 0 : (x > width - 1 ? width - 1 : x);
}

// The indices of a vector of differences, two at a time through general registers.
struct IndexPairs {
    int64_t pair[4];
};

__attribute__((target("avx2"))) inline IndexPairs PairsOf(__m256i differences) {
    const __m128i low = _mm256_castsi256_si128(differences);
    const __m128i high = _mm256_extracti128_si256(differences, 1);
    return {{_mm_cvtsi128_si64(low), _mm_extract_epi64(low, 1), _mm_cvtsi128_si64(high),
             _mm_extract_epi64(high, 1)}};
}

inline int32_t LowIndex(int64_t pair) {
    return static_cast<int32_t>(pair);
}

inline int32_t HighIndex(int64_t pair) {
    return static_cast<int32_t>(pair >> 32);
}

// The sum of the four flows of each of eight lanes, by scalar table loads.
__attribute__((target("avx2"), optimize("no-tree-slp-vectorize", "no-tree-vectorize"))) inline void
FlowsOf(const int32_t* table, __m256i right, __m256i down, __m256i up, __m256i left,
        int32_t* flows) {
    const IndexPairs r = PairsOf(right);
    const IndexPairs d = PairsOf(down);
    const IndexPairs u = PairsOf(up);
    const IndexPairs l = PairsOf(left);
    for (int i = 0; i < 4; ++i) {
        flows[2 * i] = table[LowIndex(r.pair[i])] + table[LowIndex(d.pair[i])] +
                       table[LowIndex(u.pair[i])] + table[LowIndex(l.pair[i])];
        flows[2 * i + 1] = table[HighIndex(r.pair[i])] + table[HighIndex(d.pair[i])] +
                           table[HighIndex(u.pair[i])] + table[HighIndex(l.pair[i])];
    }
}

// Not auto-vectorized: the compiler would turn the scalar lookups back into element inserts.
__attribute__((target("avx2"), optimize("no-tree-slp-vectorize", "no-tree-vectorize"))) bool
SweepStrip(const StripRows& strip, const int32_t* table, int32_t bfix, int32_t tpos) {
    const int32_t width = strip.width;
    const int32_t count = strip.count;
    const __m256i laneA = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneB = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i fromAbove = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const __m256i fromBelow = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i roundHalf = _mm256_set1_epi32(32768);
    const __m256i high = _mm256_set1_epi32(8191);
    const __m256i low = _mm256_set1_epi32(-8191);
    const __m256i weight = _mm256_set1_epi32(bfix);
    const __m256i limit = _mm256_set1_epi32(tpos);
    const __m256i countVector = _mm256_set1_epi32(count);
    const __m256i inStripA = _mm256_cmpgt_epi32(countVector, laneA);
    const __m256i inStripB = _mm256_cmpgt_epi32(countVector, laneB);
    const __m256i lastColumn = _mm256_set1_epi32(width - 1);
    const int lastLane = count - 1;

    Ring ring;
    LoadBlock(strip, ring, 0);
    __m256i previousA = LoadWide(ring.work + SlotOf(0));
    __m256i previousB = LoadWide(ring.work + SlotOf(0) + half);
    __m256i previousWakeA = zero;
    __m256i previousWakeB = zero;
    int visited = 0;
    int lastVisited = 0;
    const int32_t lastStep = width - 2 + lanes;
    int32_t s0 = 0;
    for (; s0 <= lastStep; s0 += half) {
        LoadBlock(strip, ring, s0 + half);
        const int32_t end = s0 + half <= lastStep + 1 ? s0 + half : lastStep + 1;
        // With nothing visited at the last step (so no wakes pending and no byte left to
        // settle) and no byte set in the block, the block's steps change nothing.
        if (lastVisited == 0 && s0 > 0 && end == s0 + half && QuietBlock(ring, s0)) {
            previousA = LoadWide(ring.work + SlotOf(end - 1));
            previousB = LoadWide(ring.work + SlotOf(end - 1) + half);
            StoreBlock(strip, ring, s0 - half);
            continue;
        }
        for (int32_t s = s0 > 0 ? s0 : 1; s < end; ++s) {
            const int32_t here = SlotOf(s);
            const int32_t next = SlotOf(s + 1);
            const __m256i vA = LoadWide(ring.work + here);
            const __m256i vB = LoadWide(ring.work + here + half);
            const __m256i rightA = LoadWide(ring.work + next);
            const __m256i rightB = LoadWide(ring.work + next + half);
            const __m256i upA =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(previousA, fromAbove),
                                   _mm256_set1_epi32(strip.above[ClampColumn(s, width)]), 0x01);
            const __m256i upB =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(previousB, fromAbove),
                                   _mm256_permutevar8x32_epi32(previousA, last), 0x01);
            const __m256i downA =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(rightA, fromBelow),
                                   _mm256_permutevar8x32_epi32(rightB, zero), 0x80);
            const __m256i downB = _mm256_blend_epi32(
                _mm256_permutevar8x32_epi32(rightB, fromBelow),
                _mm256_set1_epi32(strip.below[ClampColumn(s - (lanes - 1), width)]), 0x80);

            alignas(32) int32_t flows[lanes];
            FlowsOf(table, _mm256_sub_epi32(vA, rightA), _mm256_sub_epi32(vA, downA),
                    _mm256_sub_epi32(vA, upA), _mm256_sub_epi32(vA, previousA), flows);
            FlowsOf(table, _mm256_sub_epi32(vB, rightB), _mm256_sub_epi32(vB, downB),
                    _mm256_sub_epi32(vB, upB), _mm256_sub_epi32(vB, previousB), flows + half);

            // Visited: the byte was set, or the lane above or the pixel on the left woke it; and
            // the lane's column lies in 1 ... width - 2.
            const __m128i bytes =
                _mm_load_si128(reinterpret_cast<const __m128i*>(ring.activity + here));
            const __m256i bytesA = _mm256_cvtepu8_epi32(bytes);
            const __m256i bytesB = _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(bytes, bytes));
            const __m256i wakeAboveA = _mm256_blend_epi32(
                _mm256_permutevar8x32_epi32(previousWakeA, fromAbove), zero, 0x01);
            const __m256i wakeAboveB =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(previousWakeB, fromAbove),
                                   _mm256_permutevar8x32_epi32(previousWakeA, last), 0x01);
            const __m256i step = _mm256_set1_epi32(s);
            const __m256i columnA = _mm256_sub_epi32(step, laneA);
            const __m256i columnB = _mm256_sub_epi32(step, laneB);
            const __m256i activeA = _mm256_and_si256(
                _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(columnA, zero),
                                                  _mm256_cmpgt_epi32(lastColumn, columnA)),
                                 inStripA),
                _mm256_cmpgt_epi32(
                    _mm256_or_si256(_mm256_or_si256(bytesA, wakeAboveA), previousWakeA), zero));
            const __m256i activeB = _mm256_and_si256(
                _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(columnB, zero),
                                                  _mm256_cmpgt_epi32(lastColumn, columnB)),
                                 inStripB),
                _mm256_cmpgt_epi32(
                    _mm256_or_si256(_mm256_or_si256(bytesB, wakeAboveB), previousWakeB), zero));

            const __m256i inputA = LoadWide(ring.input + here);
            const __m256i inputB = LoadWide(ring.input + here + half);
            const __m256i sumA =
                _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(flows)),
                                 _mm256_mullo_epi32(weight, _mm256_sub_epi32(vA, inputA)));
            const __m256i sumB =
                _mm256_add_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(flows + half)),
                                 _mm256_mullo_epi32(weight, _mm256_sub_epi32(vB, inputB)));
            __m256i movedA =
                _mm256_sub_epi32(vA, _mm256_srai_epi32(_mm256_add_epi32(sumA, roundHalf), 16));
            __m256i movedB =
                _mm256_sub_epi32(vB, _mm256_srai_epi32(_mm256_add_epi32(sumB, roundHalf), 16));
            movedA = _mm256_max_epi32(_mm256_min_epi32(movedA, high), low);
            movedB = _mm256_max_epi32(_mm256_min_epi32(movedB, high), low);
            const __m256i storedA = _mm256_blendv_epi8(vA, movedA, activeA);
            const __m256i storedB = _mm256_blendv_epi8(vB, movedB, activeB);
            const __m256i wakeMaskA =
                _mm256_and_si256(activeA, _mm256_cmpgt_epi32(_mm256_abs_epi32(sumA), limit));
            const __m256i wakeMaskB =
                _mm256_and_si256(activeB, _mm256_cmpgt_epi32(_mm256_abs_epi32(sumB), limit));
            const __m256i wakeA = _mm256_and_si256(wakeMaskA, one);
            const __m256i wakeB = _mm256_and_si256(wakeMaskB, one);

            // The bytes of the previous step's columns are now complete.
            const __m256i wakeBelowA =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(wakeA, fromBelow),
                                   _mm256_permutevar8x32_epi32(wakeB, zero), 0x80);
            const __m256i wakeBelowB =
                _mm256_blend_epi32(_mm256_permutevar8x32_epi32(wakeB, fromBelow), zero, 0x80);
            const int settledA = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(
                _mm256_or_si256(_mm256_or_si256(previousWakeA, wakeA), wakeBelowA), 31)));
            const int settledB = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(
                _mm256_or_si256(_mm256_or_si256(previousWakeB, wakeB), wakeBelowB), 31)));
            uint8_t* settledBytes = ring.activity + SlotOf(s - 1);
            std::memcpy(settledBytes, &byteFlags[settledA], 8);
            std::memcpy(settledBytes + half, &byteFlags[settledB], 8);

            _mm256_store_si256(
                reinterpret_cast<__m256i*>(ring.work + here),
                _mm256_permute4x64_epi64(_mm256_packs_epi32(storedA, storedB), 0xD8));
            const int wakeBits = _mm256_movemask_ps(_mm256_castsi256_ps(wakeMaskA)) |
                                 (_mm256_movemask_ps(_mm256_castsi256_ps(wakeMaskB)) << half);
            strip.aboveActivity[ClampColumn(s, width)] |= static_cast<uint8_t>(wakeBits & 1);
            strip.belowActivity[ClampColumn(s - lastLane, width)] |=
                static_cast<uint8_t>((wakeBits >> lastLane) & 1);
            lastVisited =
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(activeA, activeB)));
            visited |= lastVisited;

            previousA = storedA;
            previousB = storedB;
            previousWakeA = wakeA;
            previousWakeB = wakeB;
        }
        if (s0 >= half) {
            StoreBlock(strip, ring, s0 - half);
        }
    }
    StoreBlock(strip, ring, s0 - half);
    return visited != 0;
}

} // namespace

bool WideRelaxAvailable() {
    return __builtin_cpu_supports("avx2");
}

void WideRelaxSweeps(const uint8_t* const* inputRows, int16_t* const* workRows,
                     uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                     int32_t width, int32_t bfix, int32_t tpos, int32_t quality) {
    for (int32_t sweep = 0; sweep < quality; ++sweep) {
        bool touched = false;
        for (int32_t top = 1; top <= rows - 2; top += lanes) {
            StripRows strip;
            strip.width = width;
            strip.count = rows - 1 - top < lanes ? rows - 1 - top : lanes;
            for (int32_t k = 0; k < lanes; ++k) {
                const bool own = k < strip.count;
                strip.input[k] = inputRows[top + (own ? k : 0)];
                strip.work[k] = workRows[top + (own ? k : strip.count)];
                strip.activity[k] = activityRows[top + (own ? k : strip.count)];
            }
            strip.above = workRows[top - 1];
            strip.below = workRows[top + strip.count];
            strip.aboveActivity = activityRows[top - 1];
            strip.belowActivity = activityRows[top + strip.count];
            touched |= SweepStrip(strip, table, bfix, tpos);
            for (int32_t k = 0; k < strip.count; ++k) {
                int16_t* row = strip.work[k];
                row[0] = row[1];
                row[width - 1] = row[width - 2];
            }
        }
        if (!touched) {
            return;
        }
    }
}

#else

bool WideRelaxAvailable() {
    return false;
}

void WideRelaxSweeps(const uint8_t* const*, int16_t* const*, uint8_t* const*, const int32_t*,
                     int32_t, int32_t, int32_t, int32_t, int32_t) {}

#endif
