/*
 * Smooths an interleaved image in horizontal bands sized to a memory budget. SmoothArea halves the
 * seam's budget, builds the row pointer lists and calls SmoothImage, which acquires one set of
 * working rows and reuses it for every plane of every band. A band is read with overlap rows
 * around it, smoothed through RunPassSchedule, written back as bytes and, in modes 1 and 2, passed
 * to MarkEdges. With the region in memory the pointers are set once; otherwise the host delivers
 * each band and the pointers follow the delivery. The result is 0, -108 or the host's own code.
 */
#include "engine/reference/ReferenceEngine.h"

#include <cmath>
#include <cstring>

#include "engine/EngineSeam.h"
#include "engine/RowAlloc.h"

namespace reference {

namespace {

struct Storage {
    int16_t** work;
    uint8_t** activity;
    int32_t* tableStorage;
    uint8_t** input;
    int32_t rows;
};

// Also serves a partly acquired set: SmoothImage starts from a zeroed Storage, so members not yet
// acquired arrive here as null. The row count must be the one the lists were allocated with.
void FreeStorage(EngineSeam* seam, Storage* storage) {
    FreeRows(seam, (void**)storage->work, storage->rows);
    FreeRows(seam, (void**)storage->activity, storage->rows);
    EngineRelease(seam, storage->tableStorage);
    FreeRows(seam, (void**)storage->input, storage->rows);
}

} // namespace

int16_t SmoothImage(EngineSeam* seam, uint8_t** sourceRows, uint8_t** destRows, int32_t height,
                    int32_t width, int32_t planes, float radius, float threshold, int32_t quality,
                    int32_t mode, int32_t budget) {
    if (height <= 0 || width <= 0 || planes <= 0) {
        return 0;
    }
    bool regionInMemory = seam->regionInMemory;

    // Solves for the number of rows the budget can pay for, truncated towards zero. A budget of
    // 1,000,000 with width 500, one plane and radius 1 gives 926,464 / 3,000, so 308 rows.
    double gValue = (((double)budget - 65536.0) - 8.0 * (double)width * ((double)radius + 1.0)) /
                    (2.0 * (double)width * (double)(planes + 2));
    int64_t g;
    // Clamped before the cast, since converting a double that is outside the target's range is
    // undefined.
    if (gValue >= 2147483647.0) {
        g = 2147483647;
    } else if (gValue <= -2147483648.0) {
        g = -2147483647;
    } else {
        g = (int64_t)gValue;
    }
    if (!regionInMemory && g > 256) {
        g = 256;
    }
    // Consecutive bands share a row, so a band needs two rows to make progress.
    if (g < 2) {
        return -108;
    }

    // Bands advance by g - 1 rows. With 600 rows and g = 256 this gives 854 / 255, so 3 bands
    // starting at rows 0, 255 and 510; an area of exactly 256 rows still takes 2.
    int64_t bandCount = ((int64_t)height + g - 2) / (g - 1);

    float twoR = (float)(2.0 * (double)radius);
    // A band reads at most g + 2 * ceil(radius) rows, which this covers: radius 1.1 needs g + 4
    // and gets g + 4.2, truncated to g + 4.
    double rowsValue = (double)(g + 2) + (double)twoR;
    int32_t rowsAlloc = rowsValue >= (double)height ? height : (int32_t)rowsValue;

    Storage storage = {};
    storage.rows = rowsAlloc;
    storage.work = (int16_t**)AllocRows(seam, 2 * (size_t)width, rowsAlloc);
    if (storage.work == nullptr) {
        return -108;
    }
    storage.activity = (uint8_t**)AllocRows(seam, (size_t)width, rowsAlloc);
    if (storage.activity == nullptr) {
        FreeStorage(seam, &storage);
        return -108;
    }
    storage.tableStorage = (int32_t*)EngineAllocate(seam, 65544);
    if (storage.tableStorage == nullptr) {
        FreeStorage(seam, &storage);
        return -108;
    }
    storage.input = (uint8_t**)AllocRows(seam, (size_t)width, rowsAlloc);
    if (storage.input == nullptr) {
        FreeStorage(seam, &storage);
        return -108;
    }
    // Indexed from the middle, so that negative differences are valid indices.
    int32_t* table = storage.tableStorage + tableCentre;

    int32_t overlap = (int32_t)std::ceil((double)radius);
    int32_t nextTick = 0;

    for (int64_t j = 0; j < bandCount; j++) {
        int32_t o = (int32_t)(j * (g - 1));
        int32_t bandEnd = (int64_t)o + g < height ? (int32_t)(o + g) : height;
        int32_t readStart = o - overlap > 0 ? o - overlap : 0;
        int32_t readEnd = bandEnd + overlap < height ? bandEnd + overlap : height;
        int32_t readRows = readEnd - readStart;

        if (!regionInMemory) {
            BandRequest request;
            request.sourceTop = (int16_t)(seam->filterTop + readStart);
            request.sourceBottom = (int16_t)(seam->filterTop + readEnd);
            request.destTop = (int16_t)(seam->filterTop + o);
            request.destBottom = (int16_t)(seam->filterTop + bandEnd);
            BandDelivery delivery = {};
            int16_t code = seam->requestBand(seam->context, &request, &delivery);
            seam->result = code;
            if (code != 0) {
                FreeStorage(seam, &storage);
                return code;
            }
            // Indices stay those of the whole area, so the pointers of overlap rows are replaced
            // when the next band delivers them again.
            for (int32_t i = readStart; i < readEnd; i++) {
                sourceRows[i] =
                    delivery.sourcePixels + (ptrdiff_t)(i - readStart) * delivery.sourceRowStride;
            }
            for (int32_t i = o; i < bandEnd; i++) {
                destRows[i] = delivery.destPixels + (ptrdiff_t)(i - o) * delivery.destRowStride;
            }
        }

        for (int32_t k = 0; k < planes; k++) {
            for (int32_t i = 0; i < readRows; i++) {
                const uint8_t* source = sourceRows[readStart + i];
                for (int32_t x = 0; x < width; x++) {
                    uint8_t value = source[x * planes + k];
                    storage.input[i][x] = value;
                    // Work values carry 5 fractional bits; 255 becomes 8160, which is inside the
                    // kernel's limit of 8191.
                    storage.work[i][x] = (int16_t)(value * 32);
                }
            }

            if (regionInMemory && seam->tickCount != nullptr) {
                if (seam->tickCount(seam->context) > nextTick) {
                    // Unsigned addition lets the tick count wrap without signed overflow.
                    nextTick = (int32_t)((uint32_t)seam->tickCount(seam->context) + 10u);
                    if (seam->toggleBusyLine != nullptr) {
                        seam->toggleBusyLine(seam->context);
                    }
                }
            }

            RunPassSchedule(storage.input, storage.work, storage.activity, table, readRows, width,
                            radius, threshold, quality);

            // Only the band's own rows are written, not the overlap. The row shared with the
            // previous band is overwritten by this one.
            for (int32_t r = o; r < bandEnd; r++) {
                const int16_t* work = storage.work[r - readStart];
                uint8_t* dest = destRows[r];
                for (int32_t x = 0; x < width; x++) {
                    int32_t p = (work[x] + 16) >> 5;
                    if (p < 0) {
                        p = 0;
                    }
                    if (p > 255) {
                        p = 255;
                    }
                    dest[x * planes + k] = (uint8_t)p;
                }
            }
        }

        if (mode == 1 || mode == 2) {
            float edgeLimit =
                (float)((double)planes * (double)threshold * (double)threshold / (double)twoR);
            // The input rows are free once all planes are done, so they serve as edge marks. A
            // band's last row has no lower neighbour here; the next band starts with that row and
            // marks it.
            MarkEdges(destRows + o, storage.input, bandEnd - o, width, planes, edgeLimit, mode);
        }

        if (!regionInMemory) {
            seam->reportProgress(seam->context, (int32_t)j, (int32_t)bandCount);
        }
    }

    FreeStorage(seam, &storage);
    return 0;
}

int16_t SmoothArea(EngineSeam* seam, int32_t height, int32_t width) {
    int32_t planes = seam->destLastPlane - seam->destFirstPlane + 1;
    int32_t budget = seam->bufferBudget / 2;

    // An empty area: nothing to request, nothing to write.
    if (height <= 0 || width <= 0 || planes <= 0) {
        seam->result = 0;
        return 0;
    }

    // One block holds both lists, source rows first and destination rows after them. In a host run
    // the entries stay null until a band is delivered.
    uint8_t** lists = (uint8_t**)EngineAllocate(seam, 2 * sizeof(uint8_t*) * (size_t)height);
    if (lists == nullptr) {
        seam->result = -108;
        return -108;
    }
    uint8_t** sourceRows = lists;
    uint8_t** destRows = lists + height;
    std::memset(lists, 0, 2 * sizeof(uint8_t*) * (size_t)height);
    if (seam->regionInMemory) {
        for (int32_t i = 0; i < height; i++) {
            sourceRows[i] = seam->sourcePixels + (ptrdiff_t)i * seam->sourceRowStride;
            destRows[i] = seam->destPixels + (ptrdiff_t)i * seam->destRowStride;
        }
    }

    int16_t result = SmoothImage(seam, sourceRows, destRows, height, width, planes, seam->radius,
                                 seam->threshold, seam->quality, seam->mode, budget);
    seam->result = result;
    EngineRelease(seam, lists);
    return result;
}

} // namespace reference
