#include "engine/BandDriver.h"

#include <cstring>

#include "engine/BandGeometry.h"
#include "engine/EdgeModes.h"
#include "engine/EngineConstants.h"
#include "engine/EngineSeam.h"
#include "engine/PassSchedule.h"
#include "engine/PlaneTransfer.h"
#include "engine/RelaxKernel.h"
#include "engine/RowAlloc.h"
#include "engine/SmoothTypes.h"

namespace {

struct WorkingStorage {
    int16_t** work;
    uint8_t** activity;
    int32_t* tableStorage;
    uint8_t** input;
    int32_t rows;
};

void ReleaseStorage(const EngineSeam* seam, WorkingStorage* storage) {
    FreeRows(seam, reinterpret_cast<void**>(storage->work), storage->rows);
    FreeRows(seam, reinterpret_cast<void**>(storage->activity), storage->rows);
    EngineRelease(seam, storage->tableStorage);
    FreeRows(seam, reinterpret_cast<void**>(storage->input), storage->rows);
    *storage = {};
}

// All or nothing, in the order work rows, activity rows, table, input rows.
bool AcquireStorage(const EngineSeam* seam, int32_t rows, int32_t width, WorkingStorage* storage) {
    *storage = {};
    storage->rows = rows;
    const size_t rowBytes = static_cast<size_t>(width);
    storage->work = reinterpret_cast<int16_t**>(AllocRows(seam, 2 * rowBytes, rows));
    if (storage->work != nullptr) {
        storage->activity = reinterpret_cast<uint8_t**>(AllocRows(seam, rowBytes, rows));
    }
    if (storage->activity != nullptr) {
        storage->tableStorage = static_cast<int32_t*>(
            EngineAllocate(seam, sizeof(int32_t) * static_cast<size_t>(relaxTableEntries)));
    }
    if (storage->tableStorage != nullptr) {
        storage->input = reinterpret_cast<uint8_t**>(AllocRows(seam, rowBytes, rows));
    }
    if (storage->input == nullptr) {
        ReleaseStorage(seam, storage);
        return false;
    }
    return true;
}

void PointRows(uint8_t** rows, int32_t first, int32_t end, uint8_t* pixels, int32_t stride) {
    for (int32_t i = first; i < end; ++i) {
        rows[i] = pixels + static_cast<ptrdiff_t>(i - first) * stride;
    }
}

// The busy line blinks at most every 10 ticks, between planes.
void PaceBusyLine(const EngineSeam* seam, int32_t* nextTick) {
    if (seam->tickCount == nullptr) {
        return;
    }
    if (seam->tickCount(seam->context) > *nextTick) {
        *nextTick =
            static_cast<int32_t>(static_cast<uint32_t>(seam->tickCount(seam->context)) + 10u);
        if (seam->toggleBusyLine != nullptr) {
            seam->toggleBusyLine(seam->context);
        }
    }
}

} // namespace

int16_t SmoothImage(EngineSeam* seam, uint8_t** sourceRows, uint8_t** destRows, int32_t height,
                    int32_t width, int32_t planes, float radius, float threshold, int32_t quality,
                    int32_t mode, int32_t budget) {
    if (height <= 0 || width <= 0 || planes <= 0) {
        return engineNoError;
    }
    const bool inDialog = seam->inDialog;
    const BandPlan plan = PlanBands(height, width, planes, radius, budget, inDialog);
    if (plan.error != engineNoError) {
        return plan.error;
    }

    WorkingStorage storage;
    if (!AcquireStorage(seam, plan.rowsAlloc, width, &storage)) {
        return engineMemoryError;
    }
    int32_t* const table = storage.tableStorage + relaxTableCentre;
    const bool edges = mode == smoothModeEdgeOnly || mode == smoothModeOverlayEdge;
    const float edgeLimit = ComputeEdgeLimit(planes, radius, threshold);
    int32_t nextTick = 0;

    for (int32_t band = 0; band < plan.bandCount; ++band) {
        const BandRows rows = RowsOfBand(plan, height, band);
        const int32_t readRows = rows.readEnd - rows.readStart;
        const int32_t outputRows = rows.outputEnd - rows.outputStart;

        if (!inDialog) {
            BandRequest request;
            request.sourceTop = static_cast<int16_t>(seam->filterTop + rows.readStart);
            request.sourceBottom = static_cast<int16_t>(seam->filterTop + rows.readEnd);
            request.destTop = static_cast<int16_t>(seam->filterTop + rows.outputStart);
            request.destBottom = static_cast<int16_t>(seam->filterTop + rows.outputEnd);
            BandDelivery delivery = {};
            const int16_t code = seam->requestBand(seam->context, &request, &delivery);
            seam->result = code;
            if (code != engineNoError) {
                ReleaseStorage(seam, &storage);
                return code;
            }
            PointRows(sourceRows, rows.readStart, rows.readEnd, delivery.sourcePixels,
                      delivery.sourceRowStride);
            PointRows(destRows, rows.outputStart, rows.outputEnd, delivery.destPixels,
                      delivery.destRowStride);
        }

        for (int32_t k = 0; k < planes; ++k) {
            LoadPlane(sourceRows + rows.readStart, storage.input, storage.work, readRows, width,
                      planes, k);
            if (inDialog) {
                PaceBusyLine(seam, &nextTick);
            }
            RunPassSchedule(storage.input, storage.work, storage.activity, table, readRows, width,
                            radius, threshold, quality);
            StorePlane(destRows + rows.outputStart,
                       storage.work + (rows.outputStart - rows.readStart), outputRows, width,
                       planes, k);
        }

        if (edges) {
            MarkEdges(destRows + rows.outputStart, storage.input, outputRows, width, planes,
                      edgeLimit, mode);
        }
        if (!inDialog) {
            seam->reportProgress(seam->context, band, plan.bandCount);
        }
    }

    ReleaseStorage(seam, &storage);
    return engineNoError;
}

int16_t SmoothArea(EngineSeam* seam, int32_t height, int32_t width) {
    const int32_t planes = seam->destLastPlane - seam->destFirstPlane + 1;
    const int32_t budget = seam->bufferBudget / 2;
    if (height <= 0 || width <= 0 || planes <= 0) {
        seam->result = engineNoError;
        return engineNoError;
    }

    const size_t listBytes = 2 * sizeof(uint8_t*) * static_cast<size_t>(height);
    uint8_t** const lists = static_cast<uint8_t**>(EngineAllocate(seam, listBytes));
    if (lists == nullptr) {
        seam->result = engineMemoryError;
        return engineMemoryError;
    }
    std::memset(lists, 0, listBytes);
    uint8_t** const sourceRows = lists;
    uint8_t** const destRows = lists + height;
    if (seam->inDialog) {
        PointRows(sourceRows, 0, height, seam->sourcePixels, seam->sourceRowStride);
        PointRows(destRows, 0, height, seam->destPixels, seam->destRowStride);
    }

    const int16_t result =
        SmoothImage(seam, sourceRows, destRows, height, width, planes, seam->radius,
                    seam->threshold, seam->quality, seam->mode, budget);
    seam->result = result;
    EngineRelease(seam, lists);
    return result;
}
