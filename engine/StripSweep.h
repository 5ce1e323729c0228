// The inner work of one relaxation sweep: a strip of consecutive rows swept along diagonals. The
// sweep loop around it (strips top to bottom, border columns, the early stop) lives in
// RelaxKernel.cpp; each strip kernel here only sweeps the rows it is given.
#pragma once

#include <cstdint>

struct ResponseShape;

constexpr int maxStripLanes = 16;

// Lets a strip sweep run beside the sweeps of its neighbour strips. A paced kernel calls `reach`
// with `step` before it loads steps step ... step + 7 (its own rows up to column step + 7) and
// sweeps the steps before them (neighbour rows up to column step - 1, the row below up to
// step - 16). At that moment its rows are final, and its wakes into the neighbour rows have
// landed, below column step - 31. `reach` returns false when the rest of the sweep is known to
// change nothing; the kernel then returns at once.
struct StripPace {
    bool (*reach)(void* state, int32_t step);
    void* state;
};

// Rows of one strip. Lanes at and past `count` name the row below (work and activity) and any
// input row, so a kernel may read them but never writes them back.
struct StripRows {
    const uint8_t* input[maxStripLanes];
    int16_t* work[maxStripLanes];
    uint8_t* activity[maxStripLanes];
    const int16_t* above; // work row above the strip (lane 0's own row while aliased)
    const int16_t* below; // work row below the strip (the last lane's own row while aliased)
    uint8_t* aboveActivity;
    uint8_t* belowActivity;
    const int32_t* table; // an extended table (RelaxKernel.h)
    // The table's shape where the kernel computes flows from it (StripKernel::checkShape
    // accepted it), else null.
    const ResponseShape* shape;
    int32_t bfix;
    int32_t tpos;
    int32_t count;         // rows of the strip, 1 ... lanes of its kernel
    int32_t width;         // at least 3
    const StripPace* pace; // null when no other strip runs at the same time
};

// Sweeps the strip once; border columns are the loop's. Every kernel returns how many pixels it
// visited (0: the sweep changed nothing in the strip); a paced kernel that gave up early, those
// it visited until then.
using StripSweepFunction = int32_t (*)(const StripRows& strip);

// Sweeps two strips of `lanes` rows each, the second right below the first, once each, as
// sweeping the first and then the second would; neither is paced.
using StripPairSweepFunction = int32_t (*)(const StripRows& upper, const StripRows& lower);

struct StripKernel {
    const char* name;
    int32_t lanes; // rows per strip
    bool paced;    // honours StripRows::pace
    StripSweepFunction sweep;
    // Whether the kernel computes every flow of `table` from `shape` exactly (null: it only
    // looks flows up).
    bool (*checkShape)(const ResponseShape& shape, const int32_t* table);
    StripPairSweepFunction sweepPair; // null where pairs gain nothing
};

// The plain kernel, eight rows at a time in general registers; runs anywhere.
extern const StripKernel portableStripKernel;
// Sixteen rows at a time in vectors, by instruction set. Each is callable only where
// its instructions are (RelaxKernelAvailable).
extern const StripKernel sse2StripKernel;
extern const StripKernel avx2StripKernel;
// AVX-512 computes the flows where it can instead of looking them up, and sweeps strips in pairs,
// so that the two strips' chains of dependent steps overlap.
extern const StripKernel avx512StripKernel;
