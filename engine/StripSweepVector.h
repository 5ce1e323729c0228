// The sixteen-row vector strip sweep, written once over a small set of vector operations and
// compiled once per instruction set (StripSweepSse2.cpp, StripSweepAvx2.cpp). Everything here has
// internal linkage, so each instruction set's copy stays in its own file.
//
// Layout. A strip of sixteen rows streams through a small ring of "skewed" steps: entry (s, k)
// holds lane k's value at column s - k, so the pixels of one diagonal step s (independent of each
// other, see StripSweepPortable.cpp) sit side by side as sixteen 16-bit lanes. In that layout the
// right neighbours of step s are step s + 1, the left ones step s - 1 (already new), the pixel
// above lane k is lane k - 1 of step s - 1 (new) and the pixel below is lane k + 1 of step s + 1
// (old). Blocks of eight steps are transposed in ahead of the sweep and back out behind it, so the
// ring stays in the first-level cache.
//
// The row above the strip comes in through lane 0 and the row below through lane 15; a strip of
// fewer rows carries the row below as an extra lane that is never visited. Activity follows the
// portable kernel's scheme: a lane's byte is settled one step late from its own wakes and those of
// the lane below; wakes into the rows above and below go straight to their activity rows.
//
// The table lookups are scalar loads: on the processors this is made for they outrun vector
// gathers by far. Everything but their sums fits in 16 bits, which halves the vector work and,
// in the 32-bit module with its eight vector registers, keeps most of a step's values in them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "engine/StripSweep.h"

namespace {

constexpr int lanes = 16;
constexpr int half = 8;
constexpr int32_t ringSteps = 32;
constexpr int32_t ringMask = ringSteps - 1;

struct Ring {
    alignas(32) int16_t work[ringSteps * lanes];
    alignas(32) int16_t input[ringSteps * lanes]; // input value * 32
    alignas(32) uint8_t activity[ringSteps * lanes];
    // The sums of a step's flows, in the slots Ops::Sums takes them from. A sweep whose strip
    // has fewer rows sums those of its rows' lanes only; the others stay 0.
    alignas(32) int32_t flows[lanes];
};

inline int32_t SlotOf(int32_t s) {
    return (s & ringMask) * lanes;
}

// Eight vectors of eight 16-bit entries (per 128-bit half) transposed, by the interleaves of
// Unpack, one set per vector width.
template <typename Unpack> inline void Transpose8x8(typename Unpack::W m[8]) {
    using W = typename Unpack::W;
    const W a0 = Unpack::Low16(m[0], m[1]);
    const W a1 = Unpack::High16(m[0], m[1]);
    const W a2 = Unpack::Low16(m[2], m[3]);
    const W a3 = Unpack::High16(m[2], m[3]);
    const W a4 = Unpack::Low16(m[4], m[5]);
    const W a5 = Unpack::High16(m[4], m[5]);
    const W a6 = Unpack::Low16(m[6], m[7]);
    const W a7 = Unpack::High16(m[6], m[7]);
    const W b0 = Unpack::Low32(a0, a2);
    const W b1 = Unpack::High32(a0, a2);
    const W b2 = Unpack::Low32(a1, a3);
    const W b3 = Unpack::High32(a1, a3);
    const W b4 = Unpack::Low32(a4, a6);
    const W b5 = Unpack::High32(a4, a6);
    const W b6 = Unpack::Low32(a5, a7);
    const W b7 = Unpack::High32(a5, a7);
    m[0] = Unpack::Low64(b0, b4);
    m[1] = Unpack::High64(b0, b4);
    m[2] = Unpack::Low64(b1, b5);
    m[3] = Unpack::High64(b1, b5);
    m[4] = Unpack::Low64(b2, b6);
    m[5] = Unpack::High64(b2, b6);
    m[6] = Unpack::Low64(b3, b7);
    m[7] = Unpack::High64(b3, b7);
}

// Whether every lane has the block's eight columns inside its row.
inline bool BlockInside(int32_t s0, int32_t width) {
    return s0 >= lanes - 1 && s0 + half - 1 <= width - 1;
}

// Steps s0 ... s0 + 7 into the ring; columns outside a row read as 0. A block inside every row
// moves by Ops::LoadInside, with the transposes of its vector width.
template <typename Ops> inline void LoadBlock(const StripRows& strip, Ring& ring, int32_t s0) {
    if (BlockInside(s0, strip.width)) {
        Ops::LoadInside(strip, ring, s0);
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

// Steps s0 ... s0 + 7 back into the strip's own rows (inside every row by Ops::StoreInside).
template <typename Ops>
inline void StoreBlock(const StripRows& strip, const Ring& ring, int32_t s0) {
    if (BlockInside(s0, strip.width)) {
        Ops::StoreInside(strip, ring, s0);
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

// A step's column bound as a lane number: any value below 0 or above 15 tests alike, and the
// clamp keeps it inside 16 bits whatever the width.
inline int16_t LaneBound(int32_t k) {
    return static_cast<int16_t>(k < -1 ? -1 : (k > lanes ? lanes : k));
}

// The sum of the four flows of lanes 0 ... rowLanes - 1, by scalar table loads, into the slots
// Ops::Sums takes them from. The differences go through memory, where each index is one
// sign-extending load.
template <typename Ops, int rowLanes>
inline void LookUpFlows(const int32_t* table, typename Ops::V right, typename Ops::V down,
                        typename Ops::V up, typename Ops::V left, int32_t* flows) {
    alignas(32) int16_t r[lanes];
    alignas(32) int16_t d[lanes];
    alignas(32) int16_t u[lanes];
    alignas(32) int16_t l[lanes];
    Ops::Store(r, right);
    Ops::Store(d, down);
    Ops::Store(u, up);
    Ops::Store(l, left);
    // Keeps the compiler from reading the differences back out of vectors, which costs two or
    // three instructions where the load costs one.
    asm("" : "+m"(r), "+m"(d), "+m"(u), "+m"(l));
    // Unrolled, so that no counter takes a general register and the slots fold to constants.
#pragma GCC unroll 16
    for (int k = 0; k < rowLanes; ++k) {
        flows[Ops::SlotOfLane(k)] = table[r[k]] + table[d[k]] + table[u[k]] + table[l[k]];
    }
}

// What a strip sweep keeps for all of its steps.
template <typename Ops> struct SweepConstants {
    using V = typename Ops::V;
    V lane;
    V zero;
    V one;
    V high;
    V low;
    V inStrip;
    typename Ops::Sums sums;
    const int32_t* table;
    int32_t width;
    int lastLane;
    uint32_t lastLaneWakeBit; // lane lastLane's bit in Ops::BitPairs

    explicit SweepConstants(const StripRows& strip)
        : lane(Ops::LaneNumbers()), zero(Ops::Set(0)), one(Ops::Set(1)), high(Ops::Set(8191)),
          low(Ops::Set(-8191)),
          inStrip(Ops::Greater(Ops::Set(static_cast<int16_t>(strip.count)), lane)),
          sums(strip.bfix, strip.tpos), table(strip.table), width(strip.width),
          lastLane(strip.count - 1), lastLaneWakeBit(1u << (2 * lastLane)) {}
};

// What one step hands the next.
template <typename Ops> struct SweepCarry {
    using V = typename Ops::V;
    V previous; // the new values of the last step
    V previousWake;
    V lastActive;
    // Steps each lane was visited in, kept in the lanes (one subtraction of the mask a step) and
    // moved into `visited` before they can wrap.
    V visitedLanes;
    int32_t visited;

    static constexpr int32_t stepsBetweenCounts = 1 << 15;

    void CountVisited(const V& zero) {
        alignas(32) uint16_t counts[lanes];
        Ops::Store(reinterpret_cast<int16_t*>(counts), visitedLanes);
        for (const uint16_t count : counts) {
            visited += count;
        }
        visitedLanes = zero;
    }
};

// Where step s meets the rows above and below the strip: the pixel above lane 0 (and where its
// wakes go), the pixel below lane 15, and where the last lane's wakes go. A block inside every
// row computes them once for its eight steps.
struct NeighbourPixels {
    const int16_t* above;
    const int16_t* below;
    uint8_t* aboveWake;
    uint8_t* belowWake;

    // For a step that may have lanes outside their rows: their results are thrown away, so
    // any interior column does for them.
    static NeighbourPixels OfStep(const StripRows& strip, int32_t s, int lastLane) {
        return {strip.above + InteriorColumn(s, strip.width),
                strip.below + InteriorColumn(s - (lanes - 1), strip.width),
                strip.aboveActivity + InteriorColumn(s, strip.width),
                strip.belowActivity + InteriorColumn(s - lastLane, strip.width)};
    }
    // For step s0 of a block inside every row; step s0 + i's are i further on.
    static NeighbourPixels OfInsideBlock(const StripRows& strip, int32_t s0, int lastLane) {
        return {strip.above + s0, strip.below + s0 - (lanes - 1), strip.aboveActivity + s0,
                strip.belowActivity + s0 - lastLane};
    }
};

// Step s of the sweep, its ring slots given (here: s, next: s + 1, last: s - 1) and its pixels
// of the neighbour rows at offset i of `n`. A step whose lanes all lie inside their rows
// (interior: s - 15 >= 1 and s <= width - 2) skips the column tests.
template <typename Ops, bool interior, int rowLanes>
inline __attribute__((always_inline)) void SweepStep(Ring& ring, const SweepConstants<Ops>& c,
                                                     SweepCarry<Ops>& carry,
                                                     const NeighbourPixels& n, int32_t i, int32_t s,
                                                     int32_t here, int32_t next, int32_t last) {
    using V = typename Ops::V;
    const V v = Ops::Load(ring.work + here);
    const V right = Ops::Load(ring.work + next);
    const V up = Ops::UpFill(carry.previous, n.above[i]);
    const V down = Ops::DownFill(right, n.below[i]);

    LookUpFlows<Ops, rowLanes>(c.table, Ops::Sub(v, right), Ops::Sub(v, down), Ops::Sub(v, up),
                               Ops::Sub(v, carry.previous), ring.flows);

    // Visited: the byte was set, or the lane above or the pixel on the left woke it; and the
    // lane's column s - k lies in 1 ... width - 2, that is s - width + 1 < k < s.
    const V woken =
        Ops::Or(Ops::Or(Ops::LoadBytes(ring.activity + here), Ops::Up(carry.previousWake)),
                carry.previousWake);
    V inRow = c.inStrip;
    if constexpr (!interior) {
        inRow = Ops::And(inRow, Ops::And(Ops::Greater(c.lane, Ops::Set(LaneBound(s - c.width + 1))),
                                         Ops::Greater(Ops::Set(LaneBound(s)), c.lane)));
    }
    const V active = Ops::And(inRow, Ops::Greater(woken, c.zero));

    V shift;
    V outside;
    c.sums.Relax(ring.flows, Ops::Sub(v, Ops::Load(ring.input + here)), shift, outside);
    const V moved = Ops::Max(Ops::Min(Ops::SubSaturated(v, shift), c.high), c.low);
    const V stored = Ops::Select(active, v, moved);
    const V wakeMask = Ops::And(active, outside);
    const V wake = Ops::And(wakeMask, c.one);

    // The bytes of the previous step's columns are now complete.
    Ops::StoreBytes(ring.activity + last,
                    Ops::Or(Ops::Or(carry.previousWake, wake), Ops::Down(wake)));
    Ops::Store(ring.work + here, stored);
    // Two bits per lane: lane k's are bits 2k and 2k + 1.
    const uint32_t wakeBits = Ops::BitPairs(wakeMask);
    n.aboveWake[i] |= static_cast<uint8_t>(wakeBits & 1);
    n.belowWake[i] |= static_cast<uint8_t>((wakeBits & c.lastLaneWakeBit) != 0);
    carry.lastActive = active;
    carry.visitedLanes = Ops::Sub(carry.visitedLanes, active);

    carry.previous = stored;
    carry.previousWake = wake;
}

// Sweeps the strip once with the vector operations of Ops, whose V holds the sixteen lanes as
// 16-bit values: work values, their differences (at most 16382 apart) and the input pull all fit,
// so one vector carries a whole step and only the sums of the flows need 32 bits (Ops::Sums).
// Flows are looked up for the first rowLanes lanes, at least the strip's rows.
template <typename Ops, int rowLanes> int32_t SweepVectorStripOfRows(const StripRows& strip) {
    const int32_t width = strip.width;
    const SweepConstants<Ops> constants(strip);
    const StripPace* pace = strip.pace;

    Ring ring;
    for (int32_t& sum : ring.flows) {
        sum = 0;
    }
    if (pace != nullptr && !pace->reach(pace->state, 0)) {
        return false;
    }
    LoadBlock<Ops>(strip, ring, 0);
    SweepCarry<Ops> carry{Ops::Load(ring.work + SlotOf(0)), constants.zero, constants.zero,
                          constants.zero, 0};
    const int32_t lastStep = width - 2 + lanes;
    int32_t s0 = 0;
    for (; s0 <= lastStep; s0 += half) {
        if (pace != nullptr && !pace->reach(pace->state, s0 + half)) {
            carry.CountVisited(constants.zero);
            return carry.visited;
        }
        LoadBlock<Ops>(strip, ring, s0 + half);
        const int32_t end = s0 + half <= lastStep + 1 ? s0 + half : lastStep + 1;
        if ((s0 & (SweepCarry<Ops>::stepsBetweenCounts - 1)) == 0) {
            carry.CountVisited(constants.zero);
        }
        // With nothing visited at the last step (so no wakes pending and no byte left to
        // settle) and no byte set in the block, the block's steps change nothing.
        if (s0 > 0 && end == s0 + half && Ops::BitPairs(carry.lastActive) == 0 &&
            QuietBlock(ring, s0)) {
            carry.previous = Ops::Load(ring.work + SlotOf(end - 1));
            StoreBlock<Ops>(strip, ring, s0 - half);
            continue;
        }
        if (s0 >= lanes && s0 + half - 1 <= width - 2) {
            // The block's slots run on from SlotOf(s0); only the step after it may wrap.
            const int32_t base = SlotOf(s0);
            const NeighbourPixels neighbours =
                NeighbourPixels::OfInsideBlock(strip, s0, constants.lastLane);
#pragma GCC unroll 8
            for (int32_t i = 0; i < half; ++i) {
                SweepStep<Ops, true, rowLanes>(
                    ring, constants, carry, neighbours, i, s0 + i, base + i * lanes,
                    i + 1 < half ? base + (i + 1) * lanes : SlotOf(s0 + half),
                    i > 0 ? base + (i - 1) * lanes : SlotOf(s0 - 1));
            }
        } else {
            for (int32_t s = s0 > 0 ? s0 : 1; s < end; ++s) {
                SweepStep<Ops, false, rowLanes>(
                    ring, constants, carry, NeighbourPixels::OfStep(strip, s, constants.lastLane),
                    0, s, SlotOf(s), SlotOf(s + 1), SlotOf(s - 1));
            }
        }
        if (s0 >= half) {
            StoreBlock<Ops>(strip, ring, s0 - half);
        }
    }
    StoreBlock<Ops>(strip, ring, s0 - half);
    carry.CountVisited(constants.zero);
    return carry.visited;
}

// A band's last strip often has only a few rows (at Radius 3, 4 of 16): lanes past them are
// never visited, so their flows are not looked up.
template <typename Ops> int32_t SweepVectorStrip(const StripRows& strip) {
    if (strip.count <= 4) {
        return SweepVectorStripOfRows<Ops, 4>(strip);
    }
    if (strip.count <= 8) {
        return SweepVectorStripOfRows<Ops, 8>(strip);
    }
    return SweepVectorStripOfRows<Ops, lanes>(strip);
}

} // namespace
