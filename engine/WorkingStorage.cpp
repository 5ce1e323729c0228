#include "engine/WorkingStorage.h"

#include <cstddef>

#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "engine/RowAlloc.h"

void ReleaseStorage(const EngineSeam* seam, WorkingStorage* storage) {
    FreeRows(seam, reinterpret_cast<void**>(storage->work), storage->rows);
    FreeRows(seam, reinterpret_cast<void**>(storage->activity), storage->rows);
    EngineRelease(seam, storage->tableStorage);
    FreeRows(seam, reinterpret_cast<void**>(storage->input), storage->rows);
    *storage = {};
}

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
