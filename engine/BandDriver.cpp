/*
 * Smooths an image in horizontal bands within a memory budget. SmoothArea takes the settings from
 * the seam, builds the lists of row pointers and hands them to SmoothImage, which plans the bands
 * and picks one of three ways to run them: a pipeline of bands, the preview's bands at once, or
 * one band after another with a team sharing the planes. Working storage is obtained before that
 * choice and released on every way out. Where the region is not in memory, the band loop requests
 * each band's pixels before it points the rows at them. In that loop the team has to stop before
 * the storage it works on is released.
 */
#include "engine/BandDriver.h"

#include <cstring>

#include "engine/BandGeometry.h"
#include "engine/BandPipeline.h"
#include "engine/EdgeModes.h"
#include "engine/EngineConstants.h"
#include "engine/EngineSeam.h"
#include "engine/EngineTeam.h"
#include "engine/PassSchedule.h"
#include "engine/PlaneTransfer.h"
#include "engine/PreviewBands.h"
#include "engine/RelaxKernel.h"
#include "engine/RowAlloc.h"
#include "engine/SmoothTypes.h"
#include "engine/StopSignal.h"
#include "engine/StripSweep.h"
#include "engine/WorkingStorage.h"

namespace {

// The pixel pointer belongs to row first, not to row 0: with first 10 and a stride of 64, rows[12]
// becomes pixels + 128. Widening before the multiplication keeps large offsets from overflowing 32
// bits, and a negative stride works too.
void PointRows(uint8_t** rows, int32_t first, int32_t end, uint8_t* pixels, int32_t stride) {
    for (int32_t i = first; i < end; ++i) {
        rows[i] = pixels + static_cast<ptrdiff_t>(i - first) * stride;
    }
}

// Threads and plane groups that fit the budget beside what the band plan already counts: every
// group past the first needs a set of working storage, every worker its stack. Threads beyond
// what can be kept busy are not asked for.
TeamShape FitTeam(const EngineSeam* seam, const BandPlan& plan, int32_t width, int32_t planes,
                  float radius, int32_t budget) {
    const TeamShape alone = {1, 1};
    // One thread needs no callbacks; more than one needs both, to start the workers and to join
    // them.
    if (seam->threads < 2 || seam->startThread == nullptr || seam->joinThread == nullptr) {
        return alone;
    }
    const StripKernel& kernel = CurrentStripKernel();
    // Two of the allocated rows are left out and the rest is rounded up to whole strips: 20 rows
    // with 8 lanes give (18 + 7) / 8 = 3.
    const int64_t strips =
        plan.rowsAlloc > 2 ? (plan.rowsAlloc - 2 + kernel.lanes - 1) / kernel.lanes : 1;
    // A paced kernel lets several threads share a plane, so 3 planes of 3 strips can occupy 9
    // threads. Otherwise a plane takes one thread and 3 is the limit.
    const int64_t useful = kernel.paced ? planes * strips : planes;
    // Computed in double so that large widths and bands cannot overflow. It repeats what the band
    // plan counts, so a change to that count has to be made here as well.
    const double counted = 65536.0 + 8.0 * width * (static_cast<double>(radius) + 1.0) +
                           2.0 * width * (planes + 2.0) * plan.bandHeight;
    const double spare = static_cast<double>(budget) - counted;
    const double setBytes =
        static_cast<double>(plan.rowsAlloc) * (4.0 * width + 3.0 * sizeof(void*)) +
        sizeof(int32_t) * static_cast<double>(relaxTableEntries);
    // Most threads first, then most groups; the plain sweeps need a group for every thread.
    for (int64_t threads = seam->threads < useful ? seam->threads : useful; threads >= 2;
         --threads) {
        // With a paced kernel, 3 planes and 4 threads, the pairs tried are (4,3), (4,2), (4,1),
        // then (3,3) and so on. The first that fits wins, so a thread is given up only after every
        // group count for it has failed.
        const int64_t mostGroups = planes < threads ? planes : threads;
        const int64_t fewestGroups = kernel.paced ? 1 : threads;
        for (int64_t groups = mostGroups; groups >= fewestGroups; --groups) {
            // The first group's storage and the calling thread are not charged, hence the two
            // subtractions. If spare is negative no pair fits, and the caller works alone.
            const double cost = static_cast<double>(groups - 1) * setBytes +
                                static_cast<double>(threads - 1) * engineWorkerStackBytes;
            if (cost <= spare) {
                return {static_cast<int32_t>(threads), static_cast<int32_t>(groups)};
            }
        }
    }
    return alone;
}

// Working storage of every plane group: set 0 is the run's own; the others are obtained as far
// as they can be and fewer groups run otherwise. One group needs no memory of its own for this.
struct StorageSets {
    // set and works point either at allocated arrays or at onlySet and onlyWork in this same
    // object. In the second case a copy would still point into the original, so it is passed by
    // address.
    WorkingStorage* set;
    PlaneWork* works;
    int32_t count;
    bool allocated;
    WorkingStorage onlySet;
    PlaneWork onlyWork;
};

// Always leaves at least one usable set. The caller reads count afterwards, as it may be lower
// than the groups asked for.
void AcquireSets(const EngineSeam* seam, const WorkingStorage& first, int32_t groups, int32_t rows,
                 int32_t width, StorageSets* sets) {
    *sets = {};
    if (groups > 1) {
        sets->set = static_cast<WorkingStorage*>(
            EngineAllocate(seam, sizeof(WorkingStorage) * static_cast<size_t>(groups)));
        sets->works = static_cast<PlaneWork*>(
            EngineAllocate(seam, sizeof(PlaneWork) * static_cast<size_t>(groups)));
        // Neither array is of use without the other, so if one is missing both are given up and
        // the single built-in set takes over.
        sets->allocated = sets->set != nullptr && sets->works != nullptr;
        if (!sets->allocated) {
            EngineRelease(seam, sets->set);
            EngineRelease(seam, sets->works);
        }
    }
    if (!sets->allocated) {
        sets->set = &sets->onlySet;
        sets->works = &sets->onlyWork;
        groups = 1;
    }
    // Copies the handles, not the buffers. From here on ReleaseSets frees the caller's storage as
    // set 0, and the caller must not release it again.
    sets->set[0] = first;
    sets->count = 1;
    // Stops at the first set that cannot be had, so sets 0 to count - 1 are the ones held and
    // later released.
    while (sets->count < groups && AcquireStorage(seam, rows, width, &sets->set[sets->count])) {
        ++sets->count;
    }
}

void ReleaseSets(const EngineSeam* seam, StorageSets* sets) {
    for (int32_t g = 0; g < sets->count; ++g) {
        // The sets go first, because the handles to their buffers lie in the array released below.
        ReleaseStorage(seam, &sets->set[g]);
    }
    if (sets->allocated) {
        EngineRelease(seam, sets->set);
        EngineRelease(seam, sets->works);
    }
    *sets = {};
}

} // namespace

int16_t SmoothImage(EngineSeam* seam, uint8_t** sourceRows, uint8_t** destRows, int32_t height,
                    int32_t width, int32_t planes, float radius, float threshold, int32_t quality,
                    int32_t mode, int32_t budget) {
    // An empty area counts as success and is settled before anything is allocated.
    if (height <= 0 || width <= 0 || planes <= 0) {
        return engineNoError;
    }
    const bool regionInMemory = seam->regionInMemory;
    const BandPlan plan = PlanBands(height, width, planes, radius, budget, regionInMemory);
    if (plan.error != engineNoError) {
        return plan.error;
    }

    WorkingStorage storage;
    if (!AcquireStorage(seam, plan.rowsAlloc, width, &storage)) {
        return engineMemoryError;
    }
    // Bands at once where the budget has room for more than one; else one band after another,
    // its planes and sweeps shared among the threads.
    const PipelineShape pipelined = FitBandPipeline(seam, plan, width, planes, radius, budget);
    if (pipelined.threads > 1) {
        bool ran = false;
        const int16_t code = RunBandPipeline(seam, plan, pipelined, storage, height, width, planes,
                                             radius, threshold, quality, mode, &ran);
        // If ran is still false the pipeline did not take place, so its code is ignored and the
        // next way is tried with the same storage.
        if (ran) {
            ReleaseStorage(seam, &storage);
            return code;
        }
    }
    // One signal serves the preview bands and the team alike. It is filled in completely before
    // either can start a thread that reads it.
    StopSignal stop;
    stop.ask = seam->shouldStop;
    stop.context = seam->context;
    stop.raised.store(false, std::memory_order_relaxed);
    stop.wakeAll = nullptr;
    stop.wakeContext = nullptr;
    int32_t nextTick = 0;
    // The preview's bands all at once, where there is room for more than one thread.
    const int32_t previewThreads = FitPreviewBands(seam, plan, width, planes, radius, budget);
    if (previewThreads > 1) {
        bool ran = false;
        const int16_t code = RunPreviewBands(seam, plan, previewThreads, storage, sourceRows,
                                             destRows, height, width, planes, radius, threshold,
                                             quality, mode, &stop, &nextTick, &ran);
        if (ran) {
            ReleaseStorage(seam, &storage);
            return code;
        }
    }
    TeamShape shape = FitTeam(seam, plan, width, planes, radius, budget);
    StorageSets sets = {};
    AcquireSets(seam, storage, shape.groups, plan.rowsAlloc, width, &sets);
    // Fewer sets may have been obtained than planned. The shape is lowered before the team starts,
    // so no group is left without storage.
    if (shape.groups > sets.count) {
        shape.groups = sets.count;
    }
    EngineTeam* const team = StartTeam(seam, shape, plan.rowsAlloc, quality);
    // Asked of the team rather than taken from shape, so the rounds below follow the groups it
    // really has.
    const int32_t groups = TeamGroups(team);
    const bool edges = mode == smoothModeEdgeOnly || mode == smoothModeOverlayEdge;
    const float edgeLimit = ComputeEdgeLimit(planes, radius, threshold);

    for (int32_t band = 0; band < plan.bandCount; ++band) {
        const BandRows rows = RowsOfBand(plan, height, band);
        const int32_t readRows = rows.readEnd - rows.readStart;
        const int32_t outputRows = rows.outputEnd - rows.outputStart;

        if (!regionInMemory) {
            BandRequest request;
            // The plan counts rows from the top of the area, the request from the filter's own
            // origin: with filterTop 100, readStart 20 is asked for as 120.
            request.sourceTop = static_cast<int16_t>(seam->filterTop + rows.readStart);
            request.sourceBottom = static_cast<int16_t>(seam->filterTop + rows.readEnd);
            request.destTop = static_cast<int16_t>(seam->filterTop + rows.outputStart);
            request.destBottom = static_cast<int16_t>(seam->filterTop + rows.outputEnd);
            BandDelivery delivery = {};
            const int16_t code = seam->requestBand(seam->context, &request, &delivery);
            seam->result = code;
            // Ends the whole run with the code of the request; bands already written stay in the
            // destination.
            if (code != engineNoError) {
                StopTeam(seam, team);
                ReleaseSets(seam, &sets);
                return code;
            }
            // The delivered source begins at readStart and the destination at outputStart, so each
            // list is filled from its own first row. The pointers are set again for every band.
            PointRows(sourceRows, rows.readStart, rows.readEnd, delivery.sourcePixels,
                      delivery.sourceRowStride);
            PointRows(destRows, rows.outputStart, rows.outputEnd, delivery.destPixels,
                      delivery.destRowStride);
        }

        // Planes in rounds of one per group, each round's busy-line pacing first, in plane order.
        for (int32_t first = 0; first < planes; first += groups) {
            // The last round may be short: 4 planes in 3 groups run as 3 and then 1.
            const int32_t count = planes - first < groups ? planes - first : groups;
            for (int32_t j = 0; j < count; ++j) {
                if (regionInMemory) {
                    PaceBusyLine(seam, &nextTick);
                }
                const WorkingStorage& set = sets.set[j];
                PlaneWork& work = sets.works[j];
                // Moves the lists so that index 0 is the band's first row. outputOffset then links
                // the two: reading from row 20 and writing from row 24 gives 4.
                work.sourceRows = sourceRows + rows.readStart;
                work.destRows = destRows + rows.outputStart;
                work.inputRows = set.input;
                work.workRows = set.work;
                work.activityRows = set.activity;
                // Points into the middle of the storage, so entry 0 of the table has entries on
                // both sides of it.
                work.table = set.tableStorage + relaxTableCentre;
                work.readRows = readRows;
                work.outputOffset = rows.outputStart - rows.readStart;
                work.outputRows = outputRows;
                work.width = width;
                work.planes = planes;
                work.plane = first + j;
                work.radius = radius;
                work.threshold = threshold;
                work.quality = quality;
            }
            RunPlanes(team, sets.works, count, &stop);
            // Asked after every round, when RunPlanes has returned, so a stop is noticed between
            // planes and not just between bands.
            if (Stopping(StopPoint{&stop, true})) {
                StopTeam(seam, team);
                ReleaseSets(seam, &sets);
                return engineStopped;
            }
        }

        if (edges) {
            // Runs after the last round because it takes all planes of the band together. The
            // storage.input rows are those of set 0, still valid because the sets are released
            // only on leaving.
            MarkEdges(destRows + rows.outputStart, storage.input, outputRows, width, planes,
                      edgeLimit, mode);
        }
        if (!regionInMemory) {
            seam->reportProgress(seam->context, band, plan.bandCount);
        }
    }

    // The workers use the sets, so the team ends first. The early returns above keep the same
    // order.
    StopTeam(seam, team);
    ReleaseSets(seam, &sets);
    return engineNoError;
}

int16_t SmoothArea(EngineSeam* seam, int32_t height, int32_t width) {
    // Both plane numbers are inclusive: 0 to 2 makes 3 planes.
    const int32_t planes = seam->destLastPlane - seam->destFirstPlane + 1;
    const int32_t budget = seam->bufferBudget / 2;
    if (height <= 0 || width <= 0 || planes <= 0) {
        seam->result = engineNoError;
        return engineNoError;
    }

    // One block holds both lists, sources first: for 100 rows it has 200 pointers and destRows
    // begins at entry 100. A single release frees both.
    const size_t listBytes = 2 * sizeof(uint8_t*) * static_cast<size_t>(height);
    uint8_t** const lists = static_cast<uint8_t**>(EngineAllocate(seam, listBytes));
    if (lists == nullptr) {
        seam->result = engineMemoryError;
        return engineMemoryError;
    }
    // When the region is not in memory, the pointers stay null until SmoothImage fills in those of
    // each band.
    std::memset(lists, 0, listBytes);
    uint8_t** const sourceRows = lists;
    uint8_t** const destRows = lists + height;
    if (seam->regionInMemory) {
        PointRows(sourceRows, 0, height, seam->sourcePixels, seam->sourceRowStride);
        PointRows(destRows, 0, height, seam->destPixels, seam->destRowStride);
    }

    const int16_t result =
        SmoothImage(seam, sourceRows, destRows, height, width, planes, seam->radius,
                    seam->threshold, seam->quality, seam->mode, budget);
    // Every return of this function leaves its code in the seam as well; here it replaces what the
    // last band request stored there.
    seam->result = result;
    EngineRelease(seam, lists);
    return result;
}
