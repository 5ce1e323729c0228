#include "engine/BandPipeline.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/EdgeModes.h"
#include "engine/EngineConstants.h"
#include "engine/EngineSeam.h"
#include "engine/PageTouch.h"
#include "engine/PassSchedule.h"
#include "engine/PlaneTransfer.h"
#include "engine/RelaxKernel.h"
#include "engine/SmoothTypes.h"
#include "engine/WaitSignal.h"
#include "engine/WorkingStorage.h"

namespace {

// A slot's memory before its first band: fresh, its pages being faulted in by an idle worker,
// or in use (faulted in, or claimed by the caller's thread, whose fetch faults it in itself).
enum SlotPages : int32_t { slotFresh, slotTouching, slotInUse };

// One band in flight: its source as fetched and its result until it is written back.
struct BandSlot {
    uint8_t* source;
    uint8_t* output;
    uint8_t** sourceRows; // the band's read rows
    uint8_t** outputRows; // its output rows
    BandRows rows;
    std::atomic<int32_t> planesLeft;
    std::atomic<int32_t> pages; // SlotPages
};

struct Pipeline;

struct PipelineWorker {
    Pipeline* pipeline;
    void* thread;
    int32_t set;
    std::atomic<bool> finished; // no task left for it: its set is no longer used
};

// Band-plane tasks are numbered band * planes + plane and taken in that order.
struct Pipeline {
    int32_t width;
    int32_t planes;
    float radius;
    float threshold;
    int32_t quality;
    int32_t tasks; // band-planes of the whole run
    BandSlot* slots;
    int32_t slotCount;
    size_t sourceBytes;   // of each slot's source block
    WorkingStorage* sets; // one per thread; set 0 is the caller's
    int32_t setCount;
    PipelineWorker* workers;
    int32_t workerCount;
    bool startRefused;
    std::atomic<int32_t> posted; // tasks whose sources are in
    std::atomic<int32_t> taken;
    std::atomic<bool> quit;
    std::atomic<int32_t> finishedWorkers;
    // What the caller's thread has given back before the end: sets of finished workers, and
    // slots up to this band (counted from the first band whose slot takes no later one).
    int32_t setsGivenBack;
    int32_t slotsGivenBackTo;
    WaitSignal signal; // workers and the caller sleep here, for tasks and finished bands
};

size_t RowBytes(int32_t width, int32_t planes) {
    return static_cast<size_t>(width) * static_cast<size_t>(planes);
}

double SetBytes(const BandPlan& plan, int32_t width) {
    return static_cast<double>(plan.rowsAlloc) * (4.0 * width + 3.0 * sizeof(void*)) +
           sizeof(int32_t) * static_cast<double>(relaxTableEntries);
}

double SlotBytes(const BandPlan& plan, int32_t width, int32_t planes) {
    return static_cast<double>(plan.rowsAlloc + plan.bandHeight) *
           (static_cast<double>(RowBytes(width, planes)) + sizeof(void*));
}

bool TakeTask(Pipeline* pipeline, int32_t* task) {
    int32_t next = pipeline->taken.load(std::memory_order_seq_cst);
    while (next < pipeline->posted.load(std::memory_order_seq_cst)) {
        if (pipeline->taken.compare_exchange_weak(next, next + 1, std::memory_order_seq_cst)) {
            *task = next;
            if (next + 1 == pipeline->tasks) {
                Wake(pipeline->signal); // the idle workers end
            }
            return true;
        }
    }
    return false;
}

bool TaskWaiting(const Pipeline* pipeline) {
    return pipeline->taken.load(std::memory_order_seq_cst) <
           pipeline->posted.load(std::memory_order_seq_cst);
}

bool AllTaken(const Pipeline* pipeline) {
    return pipeline->taken.load(std::memory_order_seq_cst) >= pipeline->tasks;
}

// A worker with no task waiting faults in the source pages of a slot that no band has used yet,
// so that the caller's fetch into it copies instead of faulting (the workers fault the outputs in
// as they store). Slots go in the order of the fetches, which then seldom find one half done.
// False when there is none to do.
bool TouchFreshSlot(Pipeline* pipeline) {
    for (int32_t s = 0; s < pipeline->slotCount; ++s) {
        if (TaskWaiting(pipeline) || pipeline->quit.load(std::memory_order_seq_cst)) {
            return false;
        }
        BandSlot& slot = pipeline->slots[s];
        int32_t fresh = slotFresh;
        if (slot.pages.compare_exchange_strong(fresh, slotTouching, std::memory_order_seq_cst)) {
            TouchPages(slot.source, pipeline->sourceBytes);
            slot.pages.store(slotInUse, std::memory_order_seq_cst);
            Wake(pipeline->signal);
            return true;
        }
    }
    return false;
}

void RunTask(Pipeline* pipeline, int32_t task, const WorkingStorage& set) {
    const int32_t band = task / pipeline->planes;
    const int32_t plane = task % pipeline->planes;
    BandSlot& slot = pipeline->slots[band % pipeline->slotCount];
    const BandRows& rows = slot.rows;
    const int32_t readRows = rows.readEnd - rows.readStart;
    LoadPlane(slot.sourceRows, set.input, set.work, readRows, pipeline->width, pipeline->planes,
              plane);
    RunPassSchedule(set.input, set.work, set.activity, set.tableStorage + relaxTableCentre,
                    readRows, pipeline->width, pipeline->radius, pipeline->threshold,
                    pipeline->quality);
    StorePlane(slot.outputRows, set.work + (rows.outputStart - rows.readStart),
               rows.outputEnd - rows.outputStart, pipeline->width, pipeline->planes, plane);
    slot.planesLeft.fetch_sub(1, std::memory_order_seq_cst);
    Wake(pipeline->signal);
}

// A worker first faults in its own set, then helps with the slots until tasks come. Once every
// task is taken it is done with its set, which may then go back at once, and sleeps until the
// run ends.
void WorkerMain(void* argument) {
    PipelineWorker* worker = static_cast<PipelineWorker*>(argument);
    Pipeline* pipeline = worker->pipeline;
    const WorkingStorage& set = pipeline->sets[worker->set];
    TouchStorageBlock(set, pipeline->width);
    for (;;) {
        if (TouchFreshSlot(pipeline)) {
            continue;
        }
        WaitUntil(pipeline->signal, [pipeline] {
            return pipeline->quit.load(std::memory_order_seq_cst) || TaskWaiting(pipeline) ||
                   AllTaken(pipeline);
        });
        if (pipeline->quit.load(std::memory_order_seq_cst)) {
            return;
        }
        int32_t task = 0;
        if (TakeTask(pipeline, &task)) {
            RunTask(pipeline, task, set);
        } else if (AllTaken(pipeline)) {
            worker->finished.store(true, std::memory_order_seq_cst);
            pipeline->finishedWorkers.fetch_add(1, std::memory_order_seq_cst);
            Wake(pipeline->signal);
            WaitUntil(pipeline->signal,
                      [pipeline] { return pipeline->quit.load(std::memory_order_seq_cst); });
            return;
        }
    }
}

// Gives a slot's blocks back; a second call does nothing.
void ReleaseSlotBlocks(const EngineSeam* seam, BandSlot* slot) {
    EngineRelease(seam, slot->source);
    EngineRelease(seam, slot->output);
    EngineRelease(seam, slot->sourceRows);
    EngineRelease(seam, slot->outputRows);
    slot->source = nullptr;
    slot->output = nullptr;
    slot->sourceRows = nullptr;
    slot->outputRows = nullptr;
}

void ReleaseSlots(const EngineSeam* seam, Pipeline* pipeline) {
    for (int32_t s = 0; s < pipeline->slotCount; ++s) {
        ReleaseSlotBlocks(seam, &pipeline->slots[s]);
        pipeline->slots[s].~BandSlot();
    }
    EngineRelease(seam, pipeline->slots);
}

// A slot before the caller's first fetch into it: claimed where it is fresh (the fetch faults its
// source in), else ready once the worker touching it is done.
void ClaimSlot(Pipeline* pipeline, BandSlot* slot) {
    int32_t fresh = slotFresh;
    if (slot->pages.compare_exchange_strong(fresh, slotInUse, std::memory_order_seq_cst) ||
        fresh == slotInUse) {
        return;
    }
    WaitUntil(pipeline->signal,
              [slot] { return slot->pages.load(std::memory_order_seq_cst) == slotInUse; });
}

// The set of a worker that has ended, given back by the caller's thread while it would otherwise
// sleep, so that little is left to release after the last band.
bool GiveBackFinishedSet(const EngineSeam* seam, Pipeline* pipeline) {
    if (pipeline->finishedWorkers.load(std::memory_order_seq_cst) <= pipeline->setsGivenBack) {
        return false;
    }
    for (int32_t w = 0; w < pipeline->workerCount; ++w) {
        WorkingStorage& set = pipeline->sets[pipeline->workers[w].set];
        if (set.block != nullptr && pipeline->workers[w].finished.load(std::memory_order_seq_cst)) {
            ReleaseStorage(seam, &set);
            ++pipeline->setsGivenBack;
            return true;
        }
    }
    return false;
}

// The slots of the bands written so far that no later band takes, given back at once.
void GiveBackSpentSlots(const EngineSeam* seam, Pipeline* pipeline, int32_t written) {
    for (; pipeline->slotsGivenBackTo < written; ++pipeline->slotsGivenBackTo) {
        ReleaseSlotBlocks(seam, &pipeline->slots[pipeline->slotsGivenBackTo % pipeline->slotCount]);
    }
}

void ReleasePipeline(const EngineSeam* seam, Pipeline* pipeline) {
    for (int32_t g = 1; g < pipeline->setCount; ++g) {
        ReleaseStorage(seam, &pipeline->sets[g]);
    }
    ReleaseSlots(seam, pipeline);
    EngineRelease(seam, pipeline->sets);
    EngineRelease(seam, pipeline->workers);
}

// Everything but set 0, which the caller owns; all or nothing.
bool AcquirePipeline(const EngineSeam* seam, const BandPlan& plan, PipelineShape shape,
                     int32_t width, int32_t planes, Pipeline* pipeline) {
    const size_t rowBytes = RowBytes(width, planes);
    pipeline->slots = static_cast<BandSlot*>(
        EngineAllocate(seam, sizeof(BandSlot) * static_cast<size_t>(shape.slots)));
    pipeline->sets = static_cast<WorkingStorage*>(
        EngineAllocate(seam, sizeof(WorkingStorage) * static_cast<size_t>(shape.threads)));
    pipeline->workers = static_cast<PipelineWorker*>(
        EngineAllocate(seam, sizeof(PipelineWorker) * static_cast<size_t>(shape.threads)));
    bool whole =
        pipeline->slots != nullptr && pipeline->sets != nullptr && pipeline->workers != nullptr;
    pipeline->slotCount = 0;
    pipeline->setCount = 1;
    pipeline->sourceBytes = rowBytes * static_cast<size_t>(plan.rowsAlloc);
    for (int32_t s = 0; whole && s < shape.slots; ++s) {
        BandSlot* slot = new (pipeline->slots + s) BandSlot;
        slot->pages.store(slotFresh);
        ++pipeline->slotCount;
        slot->source = static_cast<uint8_t*>(EngineAllocate(seam, pipeline->sourceBytes));
        slot->output = static_cast<uint8_t*>(
            EngineAllocate(seam, rowBytes * static_cast<size_t>(plan.bandHeight)));
        slot->sourceRows = static_cast<uint8_t**>(
            EngineAllocate(seam, sizeof(uint8_t*) * static_cast<size_t>(plan.rowsAlloc)));
        slot->outputRows = static_cast<uint8_t**>(
            EngineAllocate(seam, sizeof(uint8_t*) * static_cast<size_t>(plan.bandHeight)));
        whole = slot->source != nullptr && slot->output != nullptr && slot->sourceRows != nullptr &&
                slot->outputRows != nullptr;
        if (whole) {
            for (int32_t i = 0; i < plan.rowsAlloc; ++i) {
                slot->sourceRows[i] = slot->source + rowBytes * static_cast<size_t>(i);
            }
            for (int32_t i = 0; i < plan.bandHeight; ++i) {
                slot->outputRows[i] = slot->output + rowBytes * static_cast<size_t>(i);
            }
        }
    }
    while (whole && pipeline->setCount < shape.threads) {
        whole =
            AcquireStorageBlock(seam, plan.rowsAlloc, width, &pipeline->sets[pipeline->setCount]);
        if (whole) {
            ++pipeline->setCount;
        }
    }
    if (whole) {
        return true;
    }
    ReleasePipeline(seam, pipeline);
    return false;
}

// Up to `count` more workers, none once the thread service has refused one. Workers start as
// band-planes come in, so that starting them all (which takes a while under Wine) does not hold
// the first bands up.
void StartWorkers(const EngineSeam* seam, Pipeline* pipeline, int32_t count) {
    const int32_t last = pipeline->workerCount + count;
    for (int32_t w = pipeline->workerCount;
         !pipeline->startRefused && w < last && w + 1 < pipeline->setCount; ++w) {
        PipelineWorker* worker = new (pipeline->workers + w) PipelineWorker;
        worker->pipeline = pipeline;
        worker->finished.store(false);
        worker->set = w + 1;
        worker->thread = seam->startThread(seam->context, WorkerMain, worker);
        if (worker->thread == nullptr) {
            pipeline->startRefused = true;
            break;
        }
        ++pipeline->workerCount;
    }
}

void StopWorkers(const EngineSeam* seam, Pipeline* pipeline) {
    pipeline->quit.store(true, std::memory_order_seq_cst);
    Wake(pipeline->signal);
    for (int32_t w = 0; w < pipeline->workerCount; ++w) {
        seam->joinThread(seam->context, pipeline->workers[w].thread);
    }
}

// The band's source rows into its slot, through a source-only request.
int16_t FetchBand(EngineSeam* seam, const BandPlan& plan, int32_t height, int32_t band,
                  size_t rowBytes, BandSlot* slot) {
    slot->rows = RowsOfBand(plan, height, band);
    BandRequest request;
    request.sourceTop = static_cast<int16_t>(seam->filterTop + slot->rows.readStart);
    request.sourceBottom = static_cast<int16_t>(seam->filterTop + slot->rows.readEnd);
    request.destTop = static_cast<int16_t>(seam->filterTop + slot->rows.outputStart);
    request.destBottom = request.destTop;
    BandDelivery delivery = {};
    const int16_t code = seam->requestBand(seam->context, &request, &delivery);
    seam->result = code;
    if (code != engineNoError) {
        return code;
    }
    for (int32_t i = 0; i < slot->rows.readEnd - slot->rows.readStart; ++i) {
        std::memcpy(slot->sourceRows[i],
                    delivery.sourcePixels + static_cast<ptrdiff_t>(i) * delivery.sourceRowStride,
                    rowBytes);
    }
    return engineNoError;
}

// The band's result to the host, through a destination-only request, then its edge mode.
int16_t WriteBand(EngineSeam* seam, const BandSlot& slot, size_t rowBytes, uint8_t** destList,
                  uint8_t* const* edgeRows, int32_t width, int32_t planes, float edgeLimit,
                  int32_t mode) {
    const BandRows& rows = slot.rows;
    BandRequest request;
    request.sourceTop = static_cast<int16_t>(seam->filterTop + rows.readStart);
    request.sourceBottom = request.sourceTop;
    request.destTop = static_cast<int16_t>(seam->filterTop + rows.outputStart);
    request.destBottom = static_cast<int16_t>(seam->filterTop + rows.outputEnd);
    BandDelivery delivery = {};
    const int16_t code = seam->requestBand(seam->context, &request, &delivery);
    seam->result = code;
    if (code != engineNoError) {
        return code;
    }
    const int32_t outputRows = rows.outputEnd - rows.outputStart;
    for (int32_t i = 0; i < outputRows; ++i) {
        destList[i] = delivery.destPixels + static_cast<ptrdiff_t>(i) * delivery.destRowStride;
        std::memcpy(destList[i], slot.outputRows[i], rowBytes);
    }
    if (mode == smoothModeEdgeOnly || mode == smoothModeOverlayEdge) {
        MarkEdges(destList, edgeRows, outputRows, width, planes, edgeLimit, mode);
    }
    return engineNoError;
}

} // namespace

PipelineShape FitBandPipeline(const EngineSeam* seam, const BandPlan& plan, int32_t width,
                              int32_t planes, float radius, int32_t budget) {
    const PipelineShape none = {1, 1};
    if (seam->regionInMemory || plan.bandCount < 2 || seam->threads < 2 ||
        seam->startThread == nullptr || seam->joinThread == nullptr) {
        return none;
    }
    const double counted = 65536.0 + 8.0 * width * (static_cast<double>(radius) + 1.0) +
                           2.0 * width * (planes + 2.0) * plan.bandHeight;
    const double spare = static_cast<double>(budget) - counted;
    const double setBytes = SetBytes(plan, width);
    const double slotBytes = SlotBytes(plan, width, planes);
    const int64_t tasks = static_cast<int64_t>(plan.bandCount) * planes;
    for (int64_t threads = seam->threads < tasks ? seam->threads : tasks; threads >= 2; --threads) {
        // Enough bands in flight to keep every thread busy while the oldest waits to be written,
        // twice that where there is room, so that a band that ends late holds nobody up.
        const int64_t busy = (threads + planes - 1) / planes + 1;
        const int64_t fewest = busy < plan.bandCount ? busy : plan.bandCount;
        const int64_t most = 2 * busy < plan.bandCount ? 2 * busy : plan.bandCount;
        const double threadCost =
            static_cast<double>(threads - 1) * (setBytes + engineWorkerStackBytes);
        for (int64_t slots = most; slots >= fewest; --slots) {
            if (threadCost + static_cast<double>(slots - 1) * slotBytes <= spare) {
                return {static_cast<int32_t>(threads), static_cast<int32_t>(slots)};
            }
        }
    }
    return none;
}

int16_t RunBandPipeline(EngineSeam* seam, const BandPlan& plan, PipelineShape shape,
                        const WorkingStorage& callerSet, int32_t height, int32_t width,
                        int32_t planes, float radius, float threshold, int32_t quality,
                        int32_t mode, bool* ran) {
    *ran = false;
    void* memory = EngineAllocate(seam, sizeof(Pipeline));
    if (memory == nullptr) {
        return engineNoError;
    }
    Pipeline* pipeline = new (memory) Pipeline;
    uint8_t** destList = static_cast<uint8_t**>(
        EngineAllocate(seam, sizeof(uint8_t*) * static_cast<size_t>(plan.bandHeight)));
    if (destList == nullptr || !AcquirePipeline(seam, plan, shape, width, planes, pipeline)) {
        EngineRelease(seam, destList);
        pipeline->~Pipeline();
        EngineRelease(seam, pipeline);
        return engineNoError;
    }
    *ran = true;
    pipeline->width = width;
    pipeline->planes = planes;
    pipeline->radius = radius;
    pipeline->threshold = threshold;
    pipeline->quality = quality;
    pipeline->sets[0] = callerSet;
    pipeline->posted.store(0);
    pipeline->taken.store(0);
    pipeline->quit.store(false);
    pipeline->tasks = plan.bandCount * planes;
    pipeline->finishedWorkers.store(0);
    pipeline->setsGivenBack = 0;
    pipeline->slotsGivenBackTo =
        plan.bandCount > pipeline->slotCount ? plan.bandCount - pipeline->slotCount : 0;
    pipeline->signal.words = WordWaitsOf(seam);
    pipeline->workerCount = 0;
    pipeline->startRefused = false;

    const size_t rowBytes = RowBytes(width, planes);
    const float edgeLimit = ComputeEdgeLimit(planes, radius, threshold);
    int16_t result = engineNoError;
    int32_t fetched = 0;
    int32_t written = 0;
    // Fetching comes first while a slot is free, then writing the oldest band once it is done;
    // meanwhile the caller smooths band-planes itself or sleeps until one of those can happen.
    while (written < plan.bandCount && result == engineNoError) {
        if (fetched < plan.bandCount && fetched - written < pipeline->slotCount) {
            BandSlot* slot = &pipeline->slots[fetched % pipeline->slotCount];
            if (fetched < pipeline->slotCount) {
                ClaimSlot(pipeline, slot);
            }
            result = FetchBand(seam, plan, height, fetched, rowBytes, slot);
            if (result == engineNoError) {
                slot->planesLeft.store(planes, std::memory_order_seq_cst);
                pipeline->posted.fetch_add(planes, std::memory_order_seq_cst);
                Wake(pipeline->signal);
                ++fetched;
                StartWorkers(seam, pipeline, planes);
            }
            continue;
        }
        BandSlot* oldest = &pipeline->slots[written % pipeline->slotCount];
        if (oldest->planesLeft.load(std::memory_order_seq_cst) == 0) {
            result = WriteBand(seam, *oldest, rowBytes, destList, callerSet.input, width, planes,
                               edgeLimit, mode);
            if (result == engineNoError) {
                seam->reportProgress(seam->context, written, plan.bandCount);
                ++written;
                GiveBackSpentSlots(seam, pipeline, written);
            }
            continue;
        }
        // Nothing to fetch or write now: the caller smooths a band-plane itself while the ones
        // waiting cover every worker (or no band is left to fetch), so that no worker waits for
        // the fetching the caller puts off meanwhile. Else it sleeps, ready to fetch.
        const int32_t waiting = pipeline->posted.load(std::memory_order_seq_cst) -
                                pipeline->taken.load(std::memory_order_seq_cst);
        const bool smooths = waiting > pipeline->workerCount || fetched == plan.bandCount;
        int32_t task = 0;
        if (smooths && TakeTask(pipeline, &task)) {
            RunTask(pipeline, task, callerSet);
            continue;
        }
        if (GiveBackFinishedSet(seam, pipeline)) {
            continue;
        }
        WaitUntil(pipeline->signal, [pipeline, oldest, smooths] {
            return oldest->planesLeft.load(std::memory_order_seq_cst) == 0 ||
                   (smooths && TaskWaiting(pipeline)) ||
                   pipeline->finishedWorkers.load(std::memory_order_seq_cst) >
                       pipeline->setsGivenBack;
        });
    }

    StopWorkers(seam, pipeline);
    ReleasePipeline(seam, pipeline);
    pipeline->~Pipeline();
    EngineRelease(seam, pipeline);
    EngineRelease(seam, destList);
    return result;
}
