// The working rows of one plane as the engine smooths it: input, work and activity rows and
// the response table, for blocks of up to `rows` rows.
#pragma once

#include <cstddef>
#include <cstdint>

struct EngineSeam;

struct WorkingStorage {
    int16_t** work;
    uint8_t** activity;
    int32_t* tableStorage;
    uint8_t** input;
    int32_t rows;
    void* block; // the one block that holds everything, or null for separate rows
};

void ReleaseStorage(const EngineSeam* seam, WorkingStorage* storage);

// All or nothing, in the order work rows, activity rows, table, input rows.
bool AcquireStorage(const EngineSeam* seam, int32_t rows, int32_t width, WorkingStorage* storage);

// Bytes of a set in one block: the three row lists, the table and the rows, as many as the
// separate blocks of AcquireStorage hold.
size_t StorageBlockBytes(int32_t rows, int32_t width);

// The same storage as one block, the row lists pointing into it: one allocation instead of
// thousands, and no page of the rows touched until the thread that smooths with them writes them.
bool AcquireStorageBlock(const EngineSeam* seam, int32_t rows, int32_t width,
                         WorkingStorage* storage);

// Faults in the pages of a set made by AcquireStorageBlock on the calling thread, its rows and
// table (whose contents do not matter before a plane is loaded); the lists stay as they are.
void TouchStorageBlock(const WorkingStorage& storage, int32_t width);
