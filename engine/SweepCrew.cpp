/*
 * Shares the relaxation sweeps of one block between a leader and its member threads.
 * RelaxPlaneTogether sets up the block and counters, starts a pass and works as member 0, while
 * ServeSweepCrew runs the other members; both go through RunTasks. There ReachStep holds a strip
 * back until its neighbours are far enough on, and a sweep that visited nothing lowers quietSweep
 * to end the later ones. ReleaseSweepCrew must wait until the members have returned.
 */
#include "engine/SweepCrew.h"

#include <new>

#include "engine/EngineSeam.h"
#include "engine/StripSweep.h"

namespace {

// Progress of a strip: the sweep in the high part, a column in the low one.
constexpr int32_t sweepSpan = 65536;
constexpr int32_t sweepFinished = sweepSpan - 1;
// Has to be below 0: at step 0 of sweep 1 belowNeed is 0, which a strip that has not begun must
// not meet.
constexpr int32_t notStarted = -1;

struct StripTask {
    SweepCrew* crew;
    int32_t sweep;
    int32_t strip;
};

// The wavefront's rule (see StripPace): before strip i reaches step s of sweep n, the strip
// above must have its rows final and its wakes landed up to column s + 7 in sweep n, and the
// strip below likewise up to column s - 8 in sweep n - 1. Each strip publishes the column below
// which it is final as it goes.
bool ReachStep(void* state, int32_t step) {
    const StripTask& task = *static_cast<const StripTask*>(state);
    SweepCrew* crew = task.crew;
    const int32_t n = task.sweep;
    const int32_t i = task.strip;
    const int32_t final = step - 31 > 0 ? step - 31 : 0;
    // Published before the wait so that the neighbours can move on meanwhile. At step 40 of sweep
    // 2 this stores 131072 + 9, then needs at least 131072 + 48 above and 65536 + 33 below.
    crew->progress[i].value.store(n * sweepSpan + final, std::memory_order_seq_cst);
    Wake(crew->signal);

    const int32_t aboveNeed = n * sweepSpan + step + 8;
    const int32_t belowNeed = (n - 1) * sweepSpan + (step - 7 > 0 ? step - 7 : 0);
    const bool aboveMatters = i > 0;
    const bool belowMatters = n > 0 && i < crew->strips - 1;
    // The wait also ends on a quiet sweep or a stop, so its last look is kept here to tell going
    // on from giving up.
    bool reached = false;
    WaitUntil(crew->signal, [&] {
        const bool aboveReady = !aboveMatters || crew->progress[i - 1].value.load(
                                                     std::memory_order_seq_cst) >= aboveNeed;
        const bool belowReady = !belowMatters || crew->progress[i + 1].value.load(
                                                     std::memory_order_seq_cst) >= belowNeed;
        reached = aboveReady && belowReady;
        // A neighbour that gave up never gets there.
        return reached || crew->quietSweep.load(std::memory_order_seq_cst) < n ||
               Stopping(StopPoint{crew->stop, false});
    });
    return reached;
}

// An atomic minimum: a failed exchange reloads current, so a late 4 leaves a stored 3 alone. The
// wake is for strips waiting in ReachStep, which watch quietSweep too.
void LowerQuietSweep(SweepCrew* crew, int32_t sweep) {
    int32_t current = crew->quietSweep.load(std::memory_order_relaxed);
    while (sweep < current &&
           !crew->quietSweep.compare_exchange_weak(current, sweep, std::memory_order_seq_cst)) {
    }
    Wake(crew->signal);
}

// Strips member, member + members, ... of every sweep, in sweep order; the leader asks whether
// to stop before each of its strips when it may.
void RunTasks(SweepCrew* crew, int32_t member, bool asks) {
    const StopPoint stop = {crew->stop, asks};
    const int32_t lanes = crew->kernel->lanes;
    // A task waits only for tasks earlier in this sweep-then-strip order, so the earliest
    // unfinished one can go on and the members cannot deadlock; swapping the loops would lose
    // that. With 3 members and 7 strips, member 1 takes strips 1 and 4.
    for (int32_t n = 0; n < crew->block.quality; ++n) {
        for (int32_t i = member; i < crew->strips; i += crew->members) {
            if (crew->quietSweep.load(std::memory_order_acquire) < n || Stopping(stop)) {
                return;
            }
            StripTask task = {crew, n, i};
            const StripPace pace = {ReachStep, &task};
            const bool visited =
                SweepStripOfBlock(*crew->kernel, crew->block, 1 + i * lanes, &pace);
            if (visited) {
                // Has to precede the count below, whose acquire-release order shows these marks to
                // the thread that counts last.
                crew->touched[n].store(1, std::memory_order_relaxed);
            }
            // ReachStep publishes no further than step - 31, so the last columns are released only
            // here.
            crew->progress[i].value.store(n * sweepSpan + sweepFinished, std::memory_order_seq_cst);
            Wake(crew->signal);
            const int32_t finished =
                crew->finishedStrips[n].fetch_add(1, std::memory_order_acq_rel) + 1;
            if (finished == crew->strips && crew->touched[n].load(std::memory_order_relaxed) == 0) {
                LowerQuietSweep(crew, n);
            }
        }
    }
}

template <typename T> T* MakeArray(const EngineSeam* seam, int32_t count) {
    void* storage = EngineAllocate(seam, sizeof(T) * static_cast<size_t>(count));
    if (storage == nullptr) {
        return nullptr;
    }
    T* array = static_cast<T*>(storage);
    for (int32_t i = 0; i < count; ++i) {
        new (array + i) T(0);
    }
    return array;
}

} // namespace

// Must be done before a member enters ServeSweepCrew, which counts passes from 0 as well. rows - 2
// is the strip count at one lane, so wider kernels fit too.
bool MakeSweepCrew(const EngineSeam* seam, int32_t members, int32_t rows, int32_t sweeps,
                   std::atomic<bool>* quit, SweepCrew* crew) {
    crew->members = members;
    crew->maxStrips = rows > 2 ? rows - 2 : 1;
    crew->maxSweeps = sweeps > 0 ? sweeps : 1;
    crew->progress = MakeArray<StripProgress>(seam, crew->maxStrips);
    crew->finishedStrips = MakeArray<std::atomic<int32_t>>(seam, crew->maxSweeps);
    crew->touched = MakeArray<std::atomic<int32_t>>(seam, crew->maxSweeps);
    crew->quietSweep.store(0);
    crew->pass.store(0);
    crew->doneMembers.store(0);
    crew->quit = quit;
    crew->signal.words = WordWaitsOf(seam);
    crew->stop = nullptr;
    crew->kernel = nullptr;
    crew->strips = 0;
    if (crew->progress == nullptr || crew->finishedStrips == nullptr || crew->touched == nullptr) {
        ReleaseSweepCrew(seam, crew);
        return false;
    }
    return true;
}

void ReleaseSweepCrew(const EngineSeam* seam, SweepCrew* crew) {
    EngineRelease(seam, crew->progress);
    EngineRelease(seam, crew->finishedStrips);
    EngineRelease(seam, crew->touched);
    crew->progress = nullptr;
    crew->finishedStrips = nullptr;
    crew->touched = nullptr;
}

void RelaxPlaneTogether(SweepCrew* crew, const uint8_t* const* inputRows, int16_t* const* workRows,
                        uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                        int32_t width, float bw, float threshold, int32_t quality, StopPoint stop,
                        const ResponseShape* shape) {
    const StripKernel& kernel = CurrentStripKernel();
    // Rounds up without the first and last row: 20 rows at 8 lanes give (18 + 7) / 8 = 3 strips.
    const int32_t strips = rows > 2 ? (rows - 2 + kernel.lanes - 1) / kernel.lanes : 0;
    if (crew == nullptr || crew->members < 2 || !kernel.paced || strips < 2 ||
        strips > crew->maxStrips || quality > crew->maxSweeps) {
        RelaxPlane(inputRows, workRows, activityRows, table, rows, width, bw, threshold, quality,
                   stop, shape);
        return;
    }
    RelaxBlock block;
    if (!StartRelaxBlock(inputRows, workRows, activityRows, table, rows, width, bw, threshold,
                         quality, shape, &block)) {
        return;
    }
    // Plain writes will do: the members have counted themselves out of the previous pass and read
    // these fields only after seeing pass move. The setup must therefore stay ahead of the
    // fetch_add.
    crew->block = block;
    crew->stop = stop.signal;
    crew->kernel = &kernel;
    crew->strips = strips;
    for (int32_t i = 0; i < strips; ++i) {
        crew->progress[i].value.store(notStarted, std::memory_order_relaxed);
    }
    for (int32_t n = 0; n < quality; ++n) {
        crew->finishedStrips[n].store(0, std::memory_order_relaxed);
        crew->touched[n].store(0, std::memory_order_relaxed);
    }
    crew->quietSweep.store(quality, std::memory_order_relaxed);
    crew->doneMembers.store(0, std::memory_order_relaxed);
    crew->pass.fetch_add(1, std::memory_order_seq_cst);
    Wake(crew->signal);

    RunTasks(crew, 0, stop.asks);
    // Needed after an early end too, since members may still be using the crew and the caller's
    // rows.
    WaitUntil(crew->signal, [crew] {
        return crew->doneMembers.load(std::memory_order_seq_cst) >= crew->members - 1;
    });
}

void ServeSweepCrew(SweepCrew* crew, int32_t member) {
    int32_t seen = 0;
    for (;;) {
        WaitUntil(crew->signal, [crew, seen] {
            return crew->pass.load(std::memory_order_seq_cst) != seen ||
                   crew->quit->load(std::memory_order_seq_cst);
        });
        // A pass already started is served even when quit is set, because the leader waits for
        // this member's count.
        if (crew->pass.load(std::memory_order_seq_cst) == seen) {
            return; // quit with no pass to run
        }
        ++seen;
        RunTasks(crew, member, false);
        crew->doneMembers.fetch_add(1, std::memory_order_seq_cst);
        Wake(crew->signal);
    }
}

void WakeSweepCrew(SweepCrew* crew) {
    Wake(crew->signal);
}
