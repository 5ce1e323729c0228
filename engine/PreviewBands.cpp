/*
 * Smooths a region already in memory by spreading its bands and planes over several threads.
 * FitPreviewBands decides how many threads the budget allows; RunPreviewBands then allocates a
 * shared run record, starts the workers and takes tasks itself. Tasks are handed out by an atomic
 * counter, and each thread smooths in its own working storage. The caller's thread alone paces the
 * busy line, asks whether to stop and applies the edge modes, band by band, once a band's planes
 * are stored. Everything is joined before the run is released.
 */
#include "engine/PreviewBands.h"

#include <atomic>
#include <new>

#include "engine/EdgeModes.h"
#include "engine/EngineConstants.h"
#include "engine/EngineSeam.h"
#include "engine/PassSchedule.h"
#include "engine/PlaneTransfer.h"
#include "engine/RelaxKernel.h"
#include "engine/SmoothTypes.h"
#include "engine/StopSignal.h"
#include "engine/WaitSignal.h"
#include "engine/WorkingStorage.h"

namespace {

// How often the caller's thread asks whether to stop while it waits for the others.
constexpr int32_t askMilliseconds = 1;

struct PreviewRun;

struct PreviewWorker {
    PreviewRun* run;
    void* thread;
    int32_t set;
};

// Band-plane tasks are numbered band * planes + plane and taken in that order; all of them can be
// taken from the start.
struct PreviewRun {
    const BandPlan* plan;
    uint8_t* const* sourceRows;
    uint8_t* const* destRows;
    int32_t height;
    int32_t width;
    int32_t planes;
    float radius;
    float threshold;
    int32_t quality;
    int32_t tasks;
    // One row for each band but the last, which shares no row with a successor.
    uint8_t* aside;                   // each band's value of the row it shares with the next
    // At zero the band's planes have been dealt with, and the caller may mark its edges.
    std::atomic<int32_t>* planesLeft; // of each band
    // One list is enough, because edges are marked on the caller's thread alone.
    uint8_t** edgeList;               // a band's rows as its edge mode sees them
    WorkingStorage* sets;             // one per thread; set 0 is the caller's
    int32_t setCount;
    PreviewWorker* workers;
    int32_t workerCount;
    StopSignal* stop;
    // Can rise past the number of tasks, since each thread that finds none left has still added
    // one.
    std::atomic<int32_t> taken{0};
    std::atomic<int32_t> finished{0};
    WaitSignal signal; // the caller sleeps here while the others finish
};

size_t RowBytes(int32_t width, int32_t planes) {
    return static_cast<size_t>(width) * static_cast<size_t>(planes);
}

// Each pixel costs one byte of input, two of work and one of activity, and each row three
// pointers. Computed in double so that large sizes cannot overflow an integer.
double SetBytes(const BandPlan& plan, int32_t width) {
    return static_cast<double>(plan.rowsAlloc) * (4.0 * width + 3.0 * sizeof(void*)) +
           sizeof(int32_t) * static_cast<double>(relaxTableEntries);
}

double AsideBytes(const BandPlan& plan, int32_t width, int32_t planes) {
    return static_cast<double>(plan.bandCount - 1) * static_cast<double>(RowBytes(width, planes)) +
           static_cast<double>(plan.bandHeight) * sizeof(void*) +
           static_cast<double>(plan.bandCount) * sizeof(std::atomic<int32_t>);
}

uint8_t* AsideRow(const PreviewRun* run, int32_t band) {
    return run->aside + RowBytes(run->width, run->planes) * static_cast<size_t>(band);
}

bool TakeTask(PreviewRun* run, int32_t* task) {
    if (Stopping(StopPoint{run->stop, false})) {
        return false;
    }
    // The atomic add gives each number to one thread only, so no two threads smooth the same
    // band-plane.
    const int32_t next = run->taken.fetch_add(1, std::memory_order_seq_cst);
    if (next >= run->tasks) {
        return false;
    }
    *task = next;
    return true;
}

// One band-plane: its output rows straight into the destination but for the row shared with the
// next band, which that band writes: this band's value of it goes aside.
void RunTask(PreviewRun* run, int32_t task, const WorkingStorage& set, StopPoint stop) {
    // With three planes, task 7 is plane 1 of band 2.
    const int32_t band = task / run->planes;
    const int32_t plane = task % run->planes;
    const BandRows rows = RowsOfBand(*run->plan, run->height, band);
    const int32_t readRows = rows.readEnd - rows.readStart;
    LoadPlane(run->sourceRows + rows.readStart, set.input, set.work, readRows, run->width,
              run->planes, plane);
    // No crew: the threads are busy with tasks of their own, so each does its sweeps alone.
    RunPassSchedule(set.input, set.work, set.activity, set.tableStorage + relaxTableCentre,
                    readRows, run->width, run->radius, run->threshold, run->quality, nullptr, stop);
    if (!Stopping(Watching(stop))) {
        int16_t* const* work = set.work + (rows.outputStart - rows.readStart);
        const int32_t outputRows = rows.outputEnd - rows.outputStart;
        const bool shares = band + 1 < run->plan->bandCount;
        // Storing the shared row here as well would race with the next band, and the result would
        // depend on which thread came last.
        const int32_t direct = shares ? outputRows - 1 : outputRows;
        StorePlane(run->destRows + rows.outputStart, work, direct, run->width, run->planes, plane);
        if (shares) {
            uint8_t* aside = AsideRow(run, band);
            StorePlane(&aside, work + direct, 1, run->width, run->planes, plane);
        }
    }
    // The band's count drops before `finished` rises, so a caller woken by the rise already sees
    // it. Both move even after a stop.
    run->planesLeft[band].fetch_sub(1, std::memory_order_seq_cst);
    run->finished.fetch_add(1, std::memory_order_seq_cst);
    Wake(run->signal);
}

void WorkerMain(void* argument) {
    PreviewWorker* worker = static_cast<PreviewWorker*>(argument);
    PreviewRun* run = worker->run;
    int32_t task = 0;
    // The tasks are all there from the start, so a worker that finds none can end instead of
    // sleeping.
    while (TakeTask(run, &task)) {
        RunTask(run, task, run->sets[worker->set], StopPoint{run->stop, false});
    }
}

void ReleaseRun(const EngineSeam* seam, PreviewRun* run) {
    // Starts at 1 because set 0 is a copy of the caller's storage, which the caller releases.
    for (int32_t g = 1; g < run->setCount; ++g) {
        ReleaseStorage(seam, &run->sets[g]);
    }
    EngineRelease(seam, run->aside);
    EngineRelease(seam, run->planesLeft);
    EngineRelease(seam, run->edgeList);
    EngineRelease(seam, run->sets);
    EngineRelease(seam, run->workers);
}

// Everything but set 0, which the caller owns; all or nothing.
bool AcquireRun(const EngineSeam* seam, int32_t threads, PreviewRun* run) {
    const BandPlan& plan = *run->plan;
    const size_t bands = static_cast<size_t>(plan.bandCount);
    run->aside = static_cast<uint8_t*>(
        EngineAllocate(seam, RowBytes(run->width, run->planes) * (bands - 1)));
    run->planesLeft = static_cast<std::atomic<int32_t>*>(
        EngineAllocate(seam, sizeof(std::atomic<int32_t>) * bands));
    run->edgeList = static_cast<uint8_t**>(
        EngineAllocate(seam, sizeof(uint8_t*) * static_cast<size_t>(plan.bandHeight)));
    run->sets = static_cast<WorkingStorage*>(
        EngineAllocate(seam, sizeof(WorkingStorage) * static_cast<size_t>(threads)));
    run->workers = static_cast<PreviewWorker*>(
        EngineAllocate(seam, sizeof(PreviewWorker) * static_cast<size_t>(threads)));
    bool whole = run->aside != nullptr && run->planesLeft != nullptr && run->edgeList != nullptr &&
                 run->sets != nullptr && run->workers != nullptr;
    // Counts the sets usable so far, so that a failure halfway makes ReleaseRun release exactly
    // those acquired.
    run->setCount = 1;
    while (whole && run->setCount < threads) {
        whole = AcquireStorage(seam, plan.rowsAlloc, run->width, &run->sets[run->setCount]);
        if (whole) {
            ++run->setCount;
        }
    }
    if (whole) {
        for (size_t b = 0; b < bands; ++b) {
            // The memory is raw, so the counters must be constructed before a worker can lower
            // them.
            new (run->planesLeft + b) std::atomic<int32_t>(run->planes);
        }
        return true;
    }
    ReleaseRun(seam, run);
    return false;
}

void StartWorkers(const EngineSeam* seam, PreviewRun* run) {
    run->workerCount = 0;
    for (int32_t w = 0; w + 1 < run->setCount; ++w) {
        PreviewWorker* worker = run->workers + w;
        worker->run = run;
        worker->set = w + 1;
        worker->thread = seam->startThread(seam->context, WorkerMain, worker);
        // A refused thread is no failure: the threads already running and the caller share out its
        // tasks.
        if (worker->thread == nullptr) {
            break;
        }
        ++run->workerCount;
    }
}

// The band's edge mode over its own rows, its shared last row the one it put aside.
void MarkBandEdges(PreviewRun* run, int32_t band, uint8_t* const* edgeRows, float edgeLimit,
                   int32_t mode) {
    const BandRows rows = RowsOfBand(*run->plan, run->height, band);
    const int32_t outputRows = rows.outputEnd - rows.outputStart;
    for (int32_t i = 0; i < outputRows; ++i) {
        run->edgeList[i] = run->destRows[rows.outputStart + i];
    }
    // The destination's copy of this row belongs to the next band, which may be writing it right
    // now. Edges painted into the row put aside are dropped with it; the next band marks the
    // visible one.
    if (band + 1 < run->plan->bandCount) {
        run->edgeList[outputRows - 1] = AsideRow(run, band);
    }
    MarkEdges(run->edgeList, edgeRows, outputRows, run->width, run->planes, edgeLimit, mode);
}

} // namespace

void PaceBusyLine(const EngineSeam* seam, int32_t* nextTick) {
    if (seam->tickCount == nullptr) {
        return;
    }
    // With *nextTick at 100, a count of 101 toggles the line and sets 111, so the next toggle
    // comes at 112 or later. The unsigned sum avoids signed overflow near the counter's end.
    if (seam->tickCount(seam->context) > *nextTick) {
        *nextTick =
            static_cast<int32_t>(static_cast<uint32_t>(seam->tickCount(seam->context)) + 10u);
        if (seam->toggleBusyLine != nullptr) {
            seam->toggleBusyLine(seam->context);
        }
    }
}

// Returns the number of threads, the caller's included; 1 means that the bands are not to be
// shared out.
int32_t FitPreviewBands(const EngineSeam* seam, const BandPlan& plan, int32_t width, int32_t planes,
                        float radius, int32_t budget) {
    if (!seam->regionInMemory || plan.bandCount < 2 || seam->threads < 2 ||
        seam->startThread == nullptr || seam->joinThread == nullptr) {
        return 1;
    }
    const double counted = 65536.0 + 8.0 * width * (static_cast<double>(radius) + 1.0) +
                           2.0 * width * (planes + 2.0) * plan.bandHeight;
    // The plan counts a band's source and destination, which the preview's region holds already:
    // that room and what the plan leaves over pay for the threads.
    const double delivered = 2.0 * static_cast<double>(RowBytes(width, planes)) * plan.bandHeight;
    // At width 1000, three planes and a band height of 100, the band term of `counted` is 1000000
    // bytes and `delivered` returns 600000 of them.
    const double spare =
        static_cast<double>(budget) - counted + delivered - AsideBytes(plan, width, planes);
    const double threadBytes = SetBytes(plan, width) + engineWorkerStackBytes;
    const int64_t tasks = static_cast<int64_t>(plan.bandCount) * planes;
    // More threads than band-planes would find nothing to do, so two bands of one plane use two at
    // most. The search goes down from there to the largest number that fits.
    for (int64_t threads = seam->threads < tasks ? seam->threads : tasks; threads >= 2; --threads) {
        // The caller brings its own storage and stack, so only the others are charged.
        if (static_cast<double>(threads - 1) * threadBytes <= spare) {
            return static_cast<int32_t>(threads);
        }
    }
    return 1;
}

int16_t RunPreviewBands(EngineSeam* seam, const BandPlan& plan, int32_t threads,
                        const WorkingStorage& callerSet, uint8_t* const* sourceRows,
                        uint8_t* const* destRows, int32_t height, int32_t width, int32_t planes,
                        float radius, float threshold, int32_t quality, int32_t mode,
                        StopSignal* stop, int32_t* nextTick, bool* ran) {
    *ran = false;
    // Failing to get memory is not an error: nothing has been written yet, and `ran` stays false
    // to tell the caller so.
    void* memory = EngineAllocate(seam, sizeof(PreviewRun));
    if (memory == nullptr) {
        return engineNoError;
    }
    PreviewRun* run = new (memory) PreviewRun;
    run->plan = &plan;
    run->sourceRows = sourceRows;
    run->destRows = destRows;
    run->height = height;
    run->width = width;
    run->planes = planes;
    run->radius = radius;
    run->threshold = threshold;
    run->quality = quality;
    run->tasks = plan.bandCount * planes;
    run->stop = stop;
    run->signal.words = WordWaitsOf(seam);
    if (!AcquireRun(seam, threads, run)) {
        run->~PreviewRun();
        EngineRelease(seam, run);
        return engineNoError;
    }
    *ran = true;
    run->sets[0] = callerSet;
    StartWorkers(seam, run);

    const bool edges = mode == smoothModeEdgeOnly || mode == smoothModeOverlayEdge;
    const float edgeLimit = ComputeEdgeLimit(planes, radius, threshold);
    const StopPoint asking = {stop, true};
    int32_t marked = 0; // bands whose edge mode has run, in band order
    bool stopped = false;
    for (;;) {
        PaceBusyLine(seam, nextTick);
        if (Stopping(asking)) {
            stopped = true;
            break;
        }
        // The caller's input rows serve as edge scratch. This happens between its own tasks, and
        // LoadPlane fills them afresh for the next one.
        while (edges && marked < plan.bandCount &&
               run->planesLeft[marked].load(std::memory_order_seq_cst) == 0) {
            MarkBandEdges(run, marked, callerSet.input, edgeLimit, mode);
            ++marked;
        }
        // Read before looking for a task, so that a plane finished in between ends the wait below
        // at once.
        const int32_t seen = run->finished.load(std::memory_order_seq_cst);
        // The edge modes may lag behind the last finished plane, so both must be complete.
        if (seen == run->tasks && (!edges || marked == plan.bandCount)) {
            break;
        }
        int32_t task = 0;
        // The caller smooths too, and its stop point lets it go on asking the host during its
        // passes.
        if (TakeTask(run, &task)) {
            RunTask(run, task, callerSet, asking);
            continue;
        }
        // The limit brings the loop round to the busy line and the stop question even when no
        // plane finishes.
        WaitAWhile(run->signal, askMilliseconds,
                   [run, seen] { return run->finished.load(std::memory_order_seq_cst) != seen; });
    }

    // After a stop, workers may still be inside a task that uses the run and the rows, so they are
    // joined first on both ways out.
    for (int32_t w = 0; w < run->workerCount; ++w) {
        seam->joinThread(seam->context, run->workers[w].thread);
    }
    ReleaseRun(seam, run);
    run->~PreviewRun();
    EngineRelease(seam, run);
    return stopped ? engineStopped : engineNoError;
}
