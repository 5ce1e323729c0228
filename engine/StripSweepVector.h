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
#include <optional>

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

// Where a sweep's flows come from: a policy made from the strip, whose Sum puts the four flows'
// sums of a step into the slots Ops::Sums takes them from. This one looks them up in the table.
template <typename Ops, int rowLanes> struct TableFlows {
    const int32_t* table;
    explicit TableFlows(const StripRows& strip) : table(strip.table) {}
    __attribute__((always_inline)) void Sum(typename Ops::V right, typename Ops::V down,
                                            typename Ops::V up, typename Ops::V left,
                                            int32_t* flows) const {
        LookUpFlows<Ops, rowLanes>(table, right, down, up, left, flows);
    }
};

// What a strip sweep keeps for all of its steps.
template <typename Ops, typename Flows> struct SweepConstants {
    using V = typename Ops::V;
    V lane;
    V zero;
    V one;
    V high;
    V low;
    V inStrip;
    typename Ops::Sums sums;
    Flows flows;
    int32_t width;
    int lastLane;
    uint32_t lastLaneWakeBit; // lane lastLane's bit in Ops::BitPairs

    explicit SweepConstants(const StripRows& strip)
        : lane(Ops::LaneNumbers()), zero(Ops::Set(0)), one(Ops::Set(1)), high(Ops::Set(8191)),
          low(Ops::Set(-8191)),
          inStrip(Ops::Greater(Ops::Set(static_cast<int16_t>(strip.count)), lane)),
          sums(strip.bfix, strip.tpos), flows(strip), width(strip.width), lastLane(strip.count - 1),
          lastLaneWakeBit(1u << (2 * lastLane)) {}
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
template <typename Ops, bool interior, typename Flows>
inline __attribute__((always_inline)) void
SweepStep(Ring& ring, const SweepConstants<Ops, Flows>& c, SweepCarry<Ops>& carry,
          const NeighbourPixels& n, int32_t i, int32_t s, int32_t here, int32_t next,
          int32_t last) {
    using V = typename Ops::V;
    const V v = Ops::Load(ring.work + here);
    const V right = Ops::Load(ring.work + next);
    const V up = Ops::UpFill(carry.previous, n.above[i]);
    const V down = Ops::DownFill(right, n.below[i]);

    c.flows.Sum(Ops::Sub(v, right), Ops::Sub(v, down), Ops::Sub(v, up), Ops::Sub(v, carry.previous),
                ring.flows);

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

// One strip's sweep with the vector operations of Ops, whose V holds the sixteen lanes as 16-bit
// values: work values, their differences (at most 16382 apart) and the input pull all fit, so one
// vector carries a whole step and only the sums of the flows need 32 bits (Ops::Sums). It goes
// block by block, eight steps each, so that two strips' sweeps can take their steps in turn.
// A block is quiet (changes nothing), inside every row (steps without column tests) or at an end
// of the rows.
template <typename Ops, typename Flows> class StripSweep {
public:
    explicit StripSweep(const StripRows& strip)
        : strip_(strip), constants_(strip), lastStep_(strip.width - 2 + lanes) {
        for (int32_t& sum : ring_.flows) {
            sum = 0;
        }
        LoadBlock<Ops>(strip_, ring_, 0);
        carry_ = {Ops::Load(ring_.work + SlotOf(0)), constants_.zero, constants_.zero,
                  constants_.zero, 0};
    }

    bool Finished() const { return s0_ > lastStep_; }
    // The first step of the block to sweep next.
    int32_t BlockStart() const { return s0_; }

    // Brings the block after the current one into the ring and tells how the current one goes.
    void BeginBlock() {
        LoadBlock<Ops>(strip_, ring_, s0_ + half);
        end_ = s0_ + half <= lastStep_ + 1 ? s0_ + half : lastStep_ + 1;
        if ((s0_ & (SweepCarry<Ops>::stepsBetweenCounts - 1)) == 0) {
            carry_.CountVisited(constants_.zero);
        }
        // With nothing visited at the last step (so no wakes pending and no byte left to
        // settle) and no byte set in the block, the block's steps change nothing.
        if (s0_ > 0 && end_ == s0_ + half && Ops::BitPairs(carry_.lastActive) == 0 &&
            QuietBlock(ring_, s0_)) {
            carry_.previous = Ops::Load(ring_.work + SlotOf(end_ - 1));
            kind_ = BlockKind::quiet;
        } else if (s0_ >= lanes && s0_ + half - 1 <= strip_.width - 2) {
            kind_ = BlockKind::inside;
            base_ = SlotOf(s0_);
            neighbours_ = NeighbourPixels::OfInsideBlock(strip_, s0_, constants_.lastLane);
        } else {
            kind_ = BlockKind::rowEnd;
        }
    }
    bool Inside() const { return kind_ == BlockKind::inside; }

    // Step s0 + i of a block inside every row; its slots run on from SlotOf(s0), and only the
    // step after the block may wrap.
    __attribute__((always_inline)) void InsideStep(int32_t i) {
        SweepStep<Ops, true, Flows>(ring_, constants_, carry_, neighbours_, i, s0_ + i,
                                    base_ + i * lanes,
                                    i + 1 < half ? base_ + (i + 1) * lanes : SlotOf(s0_ + half),
                                    i > 0 ? base_ + (i - 1) * lanes : SlotOf(s0_ - 1));
    }
    // Every step of a block at an end of the rows, or none of a quiet one.
    void OtherSteps() {
        if (kind_ != BlockKind::rowEnd) {
            return;
        }
        for (int32_t s = s0_ > 0 ? s0_ : 1; s < end_; ++s) {
            SweepStep<Ops, false, Flows>(ring_, constants_, carry_,
                                         NeighbourPixels::OfStep(strip_, s, constants_.lastLane), 0,
                                         s, SlotOf(s), SlotOf(s + 1), SlotOf(s - 1));
        }
    }
    // The whole block, in the order one strip alone takes it.
    void SweepBlock() {
        if (Inside()) {
#pragma GCC unroll 8
            for (int32_t i = 0; i < half; ++i) {
                InsideStep(i);
            }
        } else {
            OtherSteps();
        }
    }

    // Puts the block before the current one back into the rows and moves on.
    void EndBlock() {
        if (s0_ >= half) {
            StoreBlock<Ops>(strip_, ring_, s0_ - half);
        }
        s0_ += half;
    }
    // After the last block: the rest back into the rows; the pixels visited.
    int32_t Close() {
        StoreBlock<Ops>(strip_, ring_, s0_ - half);
        return Visited();
    }
    // The pixels visited so far, for a sweep that gives up.
    int32_t Visited() {
        carry_.CountVisited(constants_.zero);
        return carry_.visited;
    }

private:
    enum class BlockKind { quiet, inside, rowEnd };

    const StripRows& strip_;
    const SweepConstants<Ops, Flows> constants_;
    Ring ring_;
    SweepCarry<Ops> carry_;
    const int32_t lastStep_;
    int32_t s0_ = 0;
    int32_t end_ = 0;
    BlockKind kind_ = BlockKind::quiet;
    int32_t base_ = 0;
    NeighbourPixels neighbours_ = {};
};

// Sweeps the strip once, paced or not.
template <typename Ops, typename Flows> int32_t SweepVectorStripWith(const StripRows& strip) {
    const StripPace* pace = strip.pace;
    if (pace != nullptr && !pace->reach(pace->state, 0)) {
        return 0;
    }
    StripSweep<Ops, Flows> sweep(strip);
    while (!sweep.Finished()) {
        if (pace != nullptr && !pace->reach(pace->state, sweep.BlockStart() + half)) {
            return sweep.Visited();
        }
        sweep.BeginBlock();
        sweep.SweepBlock();
        sweep.EndBlock();
    }
    return sweep.Close();
}

// A band's last strip often has only a few rows (at Radius 3, 4 of 16): lanes past them are
// never visited, so their flows are not looked up.
template <typename Ops, template <typename, int> class Flows>
int32_t SweepVectorStripOf(const StripRows& strip) {
    if (strip.count <= 4) {
        return SweepVectorStripWith<Ops, Flows<Ops, 4>>(strip);
    }
    if (strip.count <= 8) {
        return SweepVectorStripWith<Ops, Flows<Ops, 8>>(strip);
    }
    return SweepVectorStripWith<Ops, Flows<Ops, lanes>>(strip);
}

template <typename Ops> int32_t SweepVectorStrip(const StripRows& strip) {
    return SweepVectorStripOf<Ops, TableFlows>(strip);
}

// Two full strips, the lower one `pairLead` steps behind the upper one, their steps in turn
// where both blocks lie inside the rows, so that the out-of-order core overlaps the two chains
// of dependent steps. The lead keeps every access the lower strip makes to the upper's rows, and
// the upper makes to the lower's, as it is when the strips run one after the other (see
// StripPace: the upper strip's rows are final, and its wakes into the lower's first row landed,
// well below the lower strip's columns, and the lower strip has not yet touched the columns the
// upper strip reads of its first row).
constexpr int32_t pairLead = 48;

template <typename Ops, typename Flows>
int32_t SweepVectorStripPairWith(const StripRows& upperRows, const StripRows& lowerRows) {
    StripSweep<Ops, Flows> upper(upperRows);
    std::optional<StripSweep<Ops, Flows>> lower;
    int32_t upperVisited = 0;
    bool upperDone = false;
    while (true) {
        if (!upperDone && upper.Finished()) {
            upperVisited = upper.Close();
            upperDone = true;
        }
        if (!lower && (upperDone || upper.BlockStart() >= pairLead)) {
            lower.emplace(lowerRows);
        }
        const bool lowerGoes = lower && !lower->Finished();
        if (upperDone && !lowerGoes) {
            break;
        }
        if (!upperDone) {
            upper.BeginBlock();
        }
        if (lowerGoes) {
            lower->BeginBlock();
        }
        if (!upperDone && lowerGoes && upper.Inside() && lower->Inside()) {
#pragma GCC unroll 8
            for (int32_t i = 0; i < half; ++i) {
                upper.InsideStep(i);
                lower->InsideStep(i);
            }
        } else {
            if (!upperDone) {
                upper.SweepBlock();
            }
            if (lowerGoes) {
                lower->SweepBlock();
            }
        }
        if (!upperDone) {
            upper.EndBlock();
        }
        if (lowerGoes) {
            lower->EndBlock();
        }
    }
    return upperVisited + lower->Close();
}

} // namespace
