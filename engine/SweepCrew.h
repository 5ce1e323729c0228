// Several threads sweeping one block together, as a wavefront: each strip of rows is one task per
// sweep, strip i of sweep n trailing strip i - 1 of the same sweep and strip i + 1 of the sweep
// before by a few columns (StripPace). The result is the one a single thread gets.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/RelaxKernel.h"
#include "engine/StopSignal.h"
#include "engine/WaitSignal.h"

struct EngineSeam;

// One strip's progress, a cache line's worth apart from the next: its neighbours look at it while
// it moves on.
struct StripProgress {
    std::atomic<int32_t> value;
    char padding[60];
    explicit StripProgress(int32_t start) : value(start), padding() {}
};

struct SweepCrew {
    int32_t members;   // threads, the leader included
    int32_t maxStrips; // sizes of the arrays below
    int32_t maxSweeps;
    // Per strip: sweep * 65536 + the column its rows are final below (65535 when the sweep is
    // done), or -1 before its first sweep.
    StripProgress* progress;
    // Per sweep: strips that finished it, and whether one of them visited a pixel.
    std::atomic<int32_t>* finishedStrips;
    std::atomic<int32_t>* touched;
    // The first sweep known to have visited nothing; sweeps after it change nothing.
    std::atomic<int32_t> quietSweep;
    // The pass the members work on; the leader moves `pass` on to start one, members count
    // themselves into `doneMembers` when they are through.
    std::atomic<int32_t> pass;
    std::atomic<int32_t> doneMembers;
    std::atomic<bool>* quit; // the team's: set when the members are to return
    // Where the leader and the members sleep when a wait runs long: for a neighbour strip, for
    // the next pass, for the members to finish one. Waiters look at the progress, the pass and
    // the counts above; whoever moves them wakes the sleepers.
    WaitSignal signal;
    StopSignal* stop; // the run's, for the pass in hand; null when it cannot stop
    RelaxBlock block;
    const StripKernel* kernel;
    int32_t strips;
};

// A crew for blocks of up to `rows` rows and `sweeps` sweeps per pass; false when its memory
// cannot be had. The crew itself is constructed by its owner.
bool MakeSweepCrew(const EngineSeam* seam, int32_t members, int32_t rows, int32_t sweeps,
                   std::atomic<bool>* quit, SweepCrew* crew);
void ReleaseSweepCrew(const EngineSeam* seam, SweepCrew* crew);

// The leader's RelaxPlane: the same arguments and results, the sweeps shared with the members.
// The leader alone asks `stop`; members only watch its flag.
void RelaxPlaneTogether(SweepCrew* crew, const uint8_t* const* inputRows, int16_t* const* workRows,
                        uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                        int32_t width, float bw, float threshold, int32_t quality,
                        StopPoint stop = {}, const ResponseShape* shape = nullptr);

// A member's life: every pass the leader starts, until the team quits. `member` is 1 ...
// members - 1.
void ServeSweepCrew(SweepCrew* crew, int32_t member);

// Lets the members see a change to the team's quit flag or the run's stop flag.
void WakeSweepCrew(SweepCrew* crew);
