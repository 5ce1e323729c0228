/*
 * Row lists are built and torn down through the seam; a list does not record its length, so the
 * caller must keep the count for FreeRows.
 */
#include "engine/RowAlloc.h"

#include "engine/EngineSeam.h"

void** AllocRows(const EngineSeam* seam, size_t rowBytes, int32_t count) {
    const int32_t entries = count > 0 ? count : 0;
    // One entry at least, so that an empty list is not mistaken for a failure.
    const size_t listBytes = sizeof(void*) * static_cast<size_t>(entries > 0 ? entries : 1);
    void** rows = static_cast<void**>(EngineAllocate(seam, listBytes));
    if (rows == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < entries; ++i) {
        rows[i] = EngineAllocate(seam, rowBytes > 0 ? rowBytes : 1);
        if (rows[i] == nullptr) {
            // Entries from i on hold no row: if the third of five fails, i is 2 and only rows 0
            // and 1 are released.
            FreeRows(seam, rows, i);
            return nullptr;
        }
    }
    return rows;
}

void FreeRows(const EngineSeam* seam, void** rows, int32_t count) {
    if (rows == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        EngineRelease(seam, rows[i]);
    }
    // The list goes last because the loop reads the row pointers from it.
    EngineRelease(seam, rows);
}
