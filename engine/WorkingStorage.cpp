/*
 * Provides the work, activity and input rows and the table for a plane, either as separate
 * allocations or carved out of one block. A non-null block pointer records which way was taken,
 * and ReleaseStorage goes by it. Both acquiring functions clear the struct without freeing what it
 * held, so release it first.
 */
#include "engine/WorkingStorage.h"

#include "engine/EngineSeam.h"
#include "engine/PageTouch.h"
#include "engine/RelaxKernel.h"
#include "engine/RowAlloc.h"

namespace {

constexpr size_t tableBytes = sizeof(int32_t) * static_cast<size_t>(relaxTableEntries);

size_t ListBytes(int32_t rows) {
    return sizeof(void*) * static_cast<size_t>(rows > 0 ? rows : 0);
}

template <typename Row>
void PointRowsInto(Row** list, uint8_t* first, int32_t rows, size_t rowBytes) {
    for (int32_t i = 0; i < rows; ++i) {
        list[i] = reinterpret_cast<Row*>(first + rowBytes * static_cast<size_t>(i));
    }
}

} // namespace

void ReleaseStorage(const EngineSeam* seam, WorkingStorage* storage) {
    if (storage->block != nullptr) {
        // The lists, table and rows all point into the block here, so they must not be freed one
        // by one.
        EngineRelease(seam, storage->block);
        *storage = {};
        return;
    }
    FreeRows(seam, reinterpret_cast<void**>(storage->work), storage->rows);
    FreeRows(seam, reinterpret_cast<void**>(storage->activity), storage->rows);
    EngineRelease(seam, storage->tableStorage);
    FreeRows(seam, reinterpret_cast<void**>(storage->input), storage->rows);
    *storage = {};
}

bool AcquireStorage(const EngineSeam* seam, int32_t rows, int32_t width, WorkingStorage* storage) {
    *storage = {};
    // Set before the first allocation because ReleaseStorage needs the row count if a later one
    // fails.
    storage->rows = rows;
    const size_t rowBytes = static_cast<size_t>(width);
    storage->work = reinterpret_cast<int16_t**>(AllocRows(seam, 2 * rowBytes, rows));
    if (storage->work != nullptr) {
        storage->activity = reinterpret_cast<uint8_t**>(AllocRows(seam, rowBytes, rows));
    }
    if (storage->activity != nullptr) {
        storage->tableStorage = static_cast<int32_t*>(EngineAllocate(seam, tableBytes));
    }
    if (storage->tableStorage != nullptr) {
        storage->input = reinterpret_cast<uint8_t**>(AllocRows(seam, rowBytes, rows));
    }
    // Each piece is tried only if the one before it succeeded, so a non-null input means that all
    // four are there.
    if (storage->input == nullptr) {
        ReleaseStorage(seam, storage);
        return false;
    }
    return true;
}

size_t StorageBlockBytes(int32_t rows, int32_t width) {
    const size_t rowCount = static_cast<size_t>(rows > 0 ? rows : 0);
    // Four bytes per pixel: two for work, one each for activity and input. With 8-byte pointers, 3
    // rows of width 10 take 72 + tableBytes + 120.
    return 3 * ListBytes(rows) + tableBytes + rowCount * 4 * static_cast<size_t>(width);
}

bool AcquireStorageBlock(const EngineSeam* seam, int32_t rows, int32_t width,
                         WorkingStorage* storage) {
    *storage = {};
    // The lists first, where the block's own alignment suits pointers; the table's entries and
    // the work values need no more than the lists leave (a multiple of the pointer size).
    uint8_t* const block =
        static_cast<uint8_t*>(EngineAllocate(seam, StorageBlockBytes(rows, width)));
    if (block == nullptr) {
        return false;
    }
    const size_t lists = ListBytes(rows);
    const size_t rowBytes = static_cast<size_t>(width);
    const size_t rowCount = static_cast<size_t>(rows > 0 ? rows : 0);
    storage->block = block;
    storage->rows = rows;
    storage->work = reinterpret_cast<int16_t**>(block);
    storage->activity = reinterpret_cast<uint8_t**>(block + lists);
    storage->input = reinterpret_cast<uint8_t**>(block + 2 * lists);
    storage->tableStorage = reinterpret_cast<int32_t*>(block + 3 * lists);
    // The two-byte work rows come ahead of the byte rows, so an odd width cannot put them at an
    // odd offset.
    uint8_t* const workRows = block + 3 * lists + tableBytes;
    uint8_t* const activityRows = workRows + rowCount * 2 * rowBytes;
    uint8_t* const inputRows = activityRows + rowCount * rowBytes;
    PointRowsInto(storage->work, workRows, rows, 2 * rowBytes);
    PointRowsInto(storage->activity, activityRows, rows, rowBytes);
    PointRowsInto(storage->input, inputRows, rows, rowBytes);
    return true;
}

// The width must be the one the block was acquired with, as the size is worked out again from it.
// The lists are skipped because PointRowsInto has already written them.
void TouchStorageBlock(const WorkingStorage& storage, int32_t width) {
    if (storage.block == nullptr) {
        return;
    }
    const size_t lists = 3 * ListBytes(storage.rows);
    TouchPages(static_cast<uint8_t*>(storage.block) + lists,
               StorageBlockBytes(storage.rows, width) - lists);
}
