// The working rows of one plane as the engine smooths it: input, work and activity rows and
// the response table, for blocks of up to `rows` rows.
#pragma once

#include <cstdint>

struct EngineSeam;

struct WorkingStorage {
    int16_t** work;
    uint8_t** activity;
    int32_t* tableStorage;
    uint8_t** input;
    int32_t rows;
};

void ReleaseStorage(const EngineSeam* seam, WorkingStorage* storage);

// All or nothing, in the order work rows, activity rows, table, input rows.
bool AcquireStorage(const EngineSeam* seam, int32_t rows, int32_t width, WorkingStorage* storage);
