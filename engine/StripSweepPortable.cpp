#include <bit>
#include <cstring>

#include "engine/StripSweep.h"

// Sweep order. The sweep is Gauss-Seidel in raster order: pixel (y, x) sees this sweep's values
// left of it and in the row above, and last sweep's values right of it and in the row below. So
// (y, x) depends on (y - 1, x) and (y, x - 1) only, and the pixels (y + k, s - k) of one diagonal
// are independent of each other. The kernel runs strips of up to stripLanes rows along such
// diagonals ("steps" s), so that the lanes' table-lookup chains overlap instead of queueing.
//
// Activity. Lane k at column x is visited when its byte is set: r = old | wake from the row above
// at x | wake from its own left neighbour. A visited pixel that moved by more than tpos wakes its
// four neighbours (w = r & moved). The byte's value at the end of the sweep is
// w(x) | w(x + 1) | w of the row below at x, whatever it held, so each lane writes it once, one
// step late, when all three are known. Wakes into the rows just above and below a strip go to
// memory at once; those rows are not being swept.
//
// Columns 0 and width - 1 and rows 0 and rows - 1 are never visited and their activity bytes are
// never read, so the kernel keeps no promise about them.

namespace {

constexpr int stripLanes = 8;

// Lane k of a strip is row top + k; at step s it works on column s - k.
struct Strip {
    int16_t* work[stripLanes];
    const uint8_t* input[stripLanes];
    uint8_t* activity[stripLanes];
    const int16_t* above; // work row above the strip (lane 0's own row while aliased)
    const int16_t* below; // work row below the strip (the last lane's own row while aliased)
    uint8_t* aboveActivity;
    uint8_t* belowActivity;
    const int32_t* table;
    int32_t bfix;
    uint32_t tpos;
    uint32_t tposSpan;
    int32_t width;
};

// Carried from step to step for each lane: the new value left of the lane's column, the old value
// at it, and the wake the lane's previous pixel sent.
template <int Lanes> struct LaneState {
    int32_t left[Lanes];
    int32_t value[Lanes];
    uint32_t wake[Lanes];
};

// One step of the diagonal. Lanes run from the bottom lane up: lane k then reads the state of
// lane k - 1 from the previous step and that of lane k + 1 from this one. Returns how many pixels
// were visited.
template <int Lanes, bool Guarded>
inline uint32_t Step(const Strip& strip, LaneState<Lanes>& state, int32_t s) {
    uint32_t visited = 0;
    const int32_t* table = strip.table;
    // Unrolled, so that every lane's state lives in registers and its tests on k fold away.
#pragma GCC unroll 8
    for (int k = Lanes - 1; k >= 0; --k) {
        const int32_t x = s - k;
        const uint32_t wakeBelow = k + 1 < Lanes ? state.wake[k + 1] : 0u;
        if constexpr (Guarded) {
            if (x < 1 || x > strip.width - 2) {
                // Past the row's end: settle the last column's byte.
                if (x - 1 >= 1 && x - 1 <= strip.width - 2) {
                    strip.activity[k][x - 1] = static_cast<uint8_t>(state.wake[k] | wakeBelow);
                }
                state.wake[k] = 0;
                continue;
            }
        }
        int16_t* work = strip.work[k];
        const int32_t v = state.value[k];
        const int32_t left = state.left[k];
        const int32_t right = work[x + 1];
        const int32_t up = k == 0 ? strip.above[x] : state.left[k - 1];
        const int32_t down = k == Lanes - 1 ? strip.below[x] : state.value[k + 1];
        const uint32_t wakeAbove = k == 0 ? 0u : state.wake[k - 1];
        const uint32_t active = strip.activity[k][x] | wakeAbove | state.wake[k];

        const int32_t sum = table[v - right] + table[v - down] + table[v - up] +
                            strip.bfix * (v - 32 * static_cast<int32_t>(strip.input[k][x])) +
                            table[v - left];
        int32_t moved = v - ((sum + 32768) >> 16);
        moved = moved > 8191 ? 8191 : moved;
        moved = moved < -8191 ? -8191 : moved;
        const int32_t stored = active != 0 ? moved : v;
        const uint32_t outside = (static_cast<uint32_t>(sum) + strip.tpos) > strip.tposSpan;
        const uint32_t wake = active & outside;

        work[x] = static_cast<int16_t>(stored);
        strip.activity[k][x - 1] = static_cast<uint8_t>(state.wake[k] | wake | wakeBelow);
        if (k == 0) {
            strip.aboveActivity[x] |= static_cast<uint8_t>(wake);
        }
        if (k == Lanes - 1) {
            strip.belowActivity[x] |= static_cast<uint8_t>(wake);
        }
        visited += active != 0 ? 1u : 0u;
        state.left[k] = stored;
        state.value[k] = right;
        state.wake[k] = wake;
    }
    return visited;
}

// First column in [x, end) whose activity byte is set, or end.
inline int32_t FindActive(const uint8_t* activity, int32_t x, int32_t end) {
    while (x + 8 <= end) {
        uint64_t word;
        std::memcpy(&word, activity + x, sizeof word);
        if (word != 0) {
            return x + std::countr_zero(word) / 8;
        }
        x += 8;
    }
    while (x < end && activity[x] == 0) {
        ++x;
    }
    return x;
}

// With nothing visited at the last step and nothing set at this one, nothing changes until some
// lane reaches a set byte: the first step where one does, or the step after the row's end.
template <int Lanes> int32_t NextActiveStep(const Strip& strip, int32_t s) {
    int32_t best = strip.width - 1 + Lanes;
    for (int k = 0; k < Lanes; ++k) {
        const int32_t end = best - k < strip.width - 1 ? best - k : strip.width - 1;
        const int32_t found = FindActive(strip.activity[k], s - k, end);
        if (found < end && found + k < best) {
            best = found + k;
        }
    }
    return best;
}

// The lane state at step s after steps with nothing visited.
template <int Lanes> void ReloadState(const Strip& strip, LaneState<Lanes>& state, int32_t s) {
    for (int k = 0; k < Lanes; ++k) {
        const int32_t x = s - k;
        state.wake[k] = 0;
        // A lane just past the row's end still serves its last new value to the lane below.
        if (x >= 1 && x <= strip.width) {
            state.left[k] = strip.work[k][x - 1];
        }
        if (x >= 1 && x <= strip.width - 2) {
            state.value[k] = strip.work[k][x];
        }
    }
}

template <int Lanes> uint32_t SweepStrip(const Strip& strip) {
    const int32_t width = strip.width;
    LaneState<Lanes> state;
    for (int k = 0; k < Lanes; ++k) {
        state.left[k] = strip.work[k][0];
        state.value[k] = strip.work[k][1];
        state.wake[k] = 0;
    }

    uint32_t visited = 0;
    uint32_t lastVisited = 0;
    const int32_t steadyEnd = width - 2;
    const int32_t lastStep = width - 2 + Lanes;
    int32_t s = 1;
    for (; s < Lanes && s <= lastStep; ++s) {
        lastVisited = Step<Lanes, true>(strip, state, s);
        visited += lastVisited;
    }
    while (s <= steadyEnd) {
        if (lastVisited == 0) {
            uint32_t set = 0;
            for (int k = 0; k < Lanes; ++k) {
                set |= strip.activity[k][s - k];
            }
            if (set == 0) {
                s = NextActiveStep<Lanes>(strip, s);
                if (s > steadyEnd) {
                    s = steadyEnd + 1;
                    ReloadState<Lanes>(strip, state, s);
                    break;
                }
                ReloadState<Lanes>(strip, state, s);
            }
        }
        lastVisited = Step<Lanes, false>(strip, state, s);
        visited += lastVisited;
        ++s;
    }
    for (; s <= lastStep; ++s) {
        visited += Step<Lanes, true>(strip, state, s);
    }
    return visited;
}

uint32_t SweepStripOf(const Strip& strip, int32_t lanes) {
    switch (lanes) {
    case 1:
        return SweepStrip<1>(strip);
    case 2:
        return SweepStrip<2>(strip);
    case 3:
        return SweepStrip<3>(strip);
    case 4:
        return SweepStrip<4>(strip);
    case 5:
        return SweepStrip<5>(strip);
    case 6:
        return SweepStrip<6>(strip);
    case 7:
        return SweepStrip<7>(strip);
    default:
        return SweepStrip<8>(strip);
    }
}

int32_t SweepPortable(const StripRows& rows) {
    Strip strip;
    for (int k = 0; k < rows.count; ++k) {
        strip.work[k] = rows.work[k];
        strip.input[k] = rows.input[k];
        strip.activity[k] = rows.activity[k];
    }
    strip.above = rows.above;
    strip.below = rows.below;
    strip.aboveActivity = rows.aboveActivity;
    strip.belowActivity = rows.belowActivity;
    strip.table = rows.table;
    strip.bfix = rows.bfix;
    strip.tpos = static_cast<uint32_t>(rows.tpos);
    strip.tposSpan = 2u * static_cast<uint32_t>(rows.tpos);
    strip.width = rows.width;
    return static_cast<int32_t>(SweepStripOf(strip, rows.count));
}

} // namespace

const StripKernel portableStripKernel = {"portable", stripLanes, false, SweepPortable, nullptr, nullptr};
