// The sixteen-row vector strip sweep, written once over a small set of vector operations and
// compiled once per instruction set (StripSweepSse2.cpp, StripSweepAvx2.cpp). Everything here has
// internal linkage, so each instruction set's copy stays in its own file.
//
// Layout. A strip of sixteen rows streams through a small ring of "skewed" steps: entry (s, k)
// holds lane k's value at column s - k, so the pixels of one diagonal step s (independent of each
// other, see StripSweepPortable.cpp) sit side by side, lanes 0-7 in one vector and 8-15 in
// another. In that layout the right neighbours of step s are step s + 1, the left ones step s - 1
// (already new), the pixel above lane k is lane k - 1 of step s - 1 (new) and the pixel below is
// lane k + 1 of step s + 1 (old). Blocks of eight steps are transposed in ahead of the sweep and
// back out behind it, so the ring stays in the first-level cache.
//
// The row above the strip comes in through lane 0 and the row below through lane 15; a strip of
// fewer rows carries the row below as an extra lane that is never visited. Activity follows the
// portable kernel's scheme: a lane's byte is settled one step late from its own wakes and those of
// the lane below; wakes into the rows above and below go straight to their activity rows.
//
// The table lookups are scalar loads: on the processors this is made for they outrun vector
// gathers by far.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/StripSweep.h"

namespace {

constexpr int lanes = 16;
constexpr int half = 8;
constexpr int32_t ringSteps = 32;
constexpr int32_t ringMask = ringSteps - 1;

// Bytes of eight 0/1 flags from an eight-bit mask.
struct ByteFlags {
    uint64_t flags[256];
    constexpr ByteFlags() : flags() {
        for (int m = 0; m < 256; ++m) {
            for (int k = 0; k < 8; ++k) {
                if ((m >> k) & 1) {
                    flags[m] |= uint64_t{1} << (8 * k);
                }
            }
        }
    }
};

constexpr ByteFlags byteFlags;

struct Ring {
    alignas(32) int16_t work[ringSteps * lanes];
    alignas(32) int16_t input[ringSteps * lanes]; // input value * 32
    alignas(32) uint8_t activity[ringSteps * lanes];
};

inline int32_t SlotOf(int32_t s) {
    return (s & ringMask) * lanes;
}

inline void Transpose8x16(__m128i m[8]) {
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
inline void LoadBlock(const StripRows& strip, Ring& ring, int32_t s0) {
    if (BlockInside(s0, strip.width)) {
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
            Transpose8x16(work);
            Transpose8x16(inputActivity);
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
inline void StoreBlock(const StripRows& strip, const Ring& ring, int32_t s0) {
    if (BlockInside(s0, strip.width)) {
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
inline bool QuietBlock(const Ring& ring, int32_t s0) {
    const __m128i* bytes = reinterpret_cast<const __m128i*>(ring.activity + SlotOf(s0));
    __m128i any = _mm_load_si128(bytes);
    for (int i = 1; i < half; ++i) {
        any = _mm_or_si128(any, _mm_load_si128(bytes + i));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

// Columns a neighbour row is read or woken at: any interior column will do for a lane outside
// its row, whose result is thrown away, and the interior is what a neighbour strip has finished.
inline int32_t InteriorColumn(int32_t x, int32_t width) {
    return x < 1 ? 1 : (x > width - 2 ? width - 2 : x);
}

// Sweeps the strip once with the vector operations of Ops, whose V holds eight 32-bit lanes.
template <typename Ops> int32_t SweepVectorStrip(const StripRows& strip) {
    using V = typename Ops::V;
    const int32_t width = strip.width;
    const int32_t count = strip.count;
    const V laneA = Ops::Lanes(0);
    const V laneB = Ops::Lanes(half);
    const V zero = Ops::Set(0);
    const V one = Ops::Set(1);
    const V roundHalf = Ops::Set(32768);
    const V high = Ops::Set(8191);
    const V low = Ops::Set(-8191);
    const V weight = Ops::Set(strip.bfix);
    const V limit = Ops::Set(strip.tpos);
    const V countVector = Ops::Set(count);
    const V inStripA = Ops::Greater(countVector, laneA);
    const V inStripB = Ops::Greater(countVector, laneB);
    const V lastColumn = Ops::Set(width - 1);
    const int lastLane = count - 1;
    const int32_t* table = strip.table;
    const StripPace* pace = strip.pace;

    Ring ring;
    if (pace != nullptr && !pace->reach(pace->state, 0)) {
        return false;
    }
    LoadBlock(strip, ring, 0);
    V previousA = Ops::Widen(ring.work + SlotOf(0));
    V previousB = Ops::Widen(ring.work + SlotOf(0) + half);
    V previousWakeA = zero;
    V previousWakeB = zero;
    int32_t visited = 0;
    int lastVisited = 0;
    const int32_t lastStep = width - 2 + lanes;
    int32_t s0 = 0;
    for (; s0 <= lastStep; s0 += half) {
        if (pace != nullptr && !pace->reach(pace->state, s0 + half)) {
            return visited;
        }
        LoadBlock(strip, ring, s0 + half);
        const int32_t end = s0 + half <= lastStep + 1 ? s0 + half : lastStep + 1;
        // With nothing visited at the last step (so no wakes pending and no byte left to
        // settle) and no byte set in the block, the block's steps change nothing.
        if (lastVisited == 0 && s0 > 0 && end == s0 + half && QuietBlock(ring, s0)) {
            previousA = Ops::Widen(ring.work + SlotOf(end - 1));
            previousB = Ops::Widen(ring.work + SlotOf(end - 1) + half);
            StoreBlock(strip, ring, s0 - half);
            continue;
        }
        for (int32_t s = s0 > 0 ? s0 : 1; s < end; ++s) {
            const int32_t here = SlotOf(s);
            const int32_t next = SlotOf(s + 1);
            const V vA = Ops::Widen(ring.work + here);
            const V vB = Ops::Widen(ring.work + here + half);
            const V rightA = Ops::Widen(ring.work + next);
            const V rightB = Ops::Widen(ring.work + next + half);
            const V upA = Ops::UpFill(previousA, strip.above[InteriorColumn(s, width)]);
            const V upB = Ops::UpFrom(previousB, previousA);
            const V downA = Ops::DownFrom(rightA, rightB);
            const V downB =
                Ops::DownFill(rightB, strip.below[InteriorColumn(s - (lanes - 1), width)]);

            alignas(32) int32_t flows[lanes];
            Ops::Flows(table, Ops::Sub(vA, rightA), Ops::Sub(vA, downA), Ops::Sub(vA, upA),
                       Ops::Sub(vA, previousA), flows);
            Ops::Flows(table, Ops::Sub(vB, rightB), Ops::Sub(vB, downB), Ops::Sub(vB, upB),
                       Ops::Sub(vB, previousB), flows + half);

            // Visited: the byte was set, or the lane above or the pixel on the left woke it; and
            // the lane's column lies in 1 ... width - 2.
            V bytesA;
            V bytesB;
            Ops::WidenBytes(ring.activity + here, bytesA, bytesB);
            const V wakeAboveA = Ops::UpFill(previousWakeA, 0);
            const V wakeAboveB = Ops::UpFrom(previousWakeB, previousWakeA);
            const V step = Ops::Set(s);
            const V columnA = Ops::Sub(step, laneA);
            const V columnB = Ops::Sub(step, laneB);
            const V activeA = Ops::And(
                Ops::And(Ops::And(Ops::Greater(columnA, zero), Ops::Greater(lastColumn, columnA)),
                         inStripA),
                Ops::Greater(Ops::Or(Ops::Or(bytesA, wakeAboveA), previousWakeA), zero));
            const V activeB = Ops::And(
                Ops::And(Ops::And(Ops::Greater(columnB, zero), Ops::Greater(lastColumn, columnB)),
                         inStripB),
                Ops::Greater(Ops::Or(Ops::Or(bytesB, wakeAboveB), previousWakeB), zero));

            const V inputA = Ops::Widen(ring.input + here);
            const V inputB = Ops::Widen(ring.input + here + half);
            const V sumA = Ops::Add(Ops::Load(flows), Ops::Multiply(weight, Ops::Sub(vA, inputA)));
            const V sumB =
                Ops::Add(Ops::Load(flows + half), Ops::Multiply(weight, Ops::Sub(vB, inputB)));
            V movedA = Ops::Sub(vA, Ops::ShiftRight16(Ops::Add(sumA, roundHalf)));
            V movedB = Ops::Sub(vB, Ops::ShiftRight16(Ops::Add(sumB, roundHalf)));
            movedA = Ops::Max(Ops::Min(movedA, high), low);
            movedB = Ops::Max(Ops::Min(movedB, high), low);
            const V storedA = Ops::Select(activeA, vA, movedA);
            const V storedB = Ops::Select(activeB, vB, movedB);
            const V wakeMaskA = Ops::And(activeA, Ops::Greater(Ops::Abs(sumA), limit));
            const V wakeMaskB = Ops::And(activeB, Ops::Greater(Ops::Abs(sumB), limit));
            const V wakeA = Ops::And(wakeMaskA, one);
            const V wakeB = Ops::And(wakeMaskB, one);

            // The bytes of the previous step's columns are now complete.
            const V wakeBelowA = Ops::DownFrom(wakeA, wakeB);
            const V wakeBelowB = Ops::DownFill(wakeB, 0);
            const int settledA = Ops::LowBits(Ops::Or(Ops::Or(previousWakeA, wakeA), wakeBelowA));
            const int settledB = Ops::LowBits(Ops::Or(Ops::Or(previousWakeB, wakeB), wakeBelowB));
            uint8_t* settledBytes = ring.activity + SlotOf(s - 1);
            std::memcpy(settledBytes, &byteFlags.flags[settledA], 8);
            std::memcpy(settledBytes + half, &byteFlags.flags[settledB], 8);

            Ops::Narrow(ring.work + here, storedA, storedB);
            const int wakeBits = Ops::SignBits(wakeMaskA) | (Ops::SignBits(wakeMaskB) << half);
            strip.aboveActivity[InteriorColumn(s, width)] |= static_cast<uint8_t>(wakeBits & 1);
            strip.belowActivity[InteriorColumn(s - lastLane, width)] |=
                static_cast<uint8_t>((wakeBits >> lastLane) & 1);
            const int activeBits = Ops::SignBits(activeA) | (Ops::SignBits(activeB) << half);
            lastVisited = activeBits;
            visited += __builtin_popcount(static_cast<unsigned>(activeBits));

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
    return visited;
}

} // namespace
