// Lists of separately allocated rows, as the driver's working storage holds them.
#pragma once

#include <cstddef>
#include <cstdint>

struct EngineSeam;

// A list of `count` pointers to fresh blocks of `rowBytes` bytes each, or null. All or nothing:
// when one row cannot be had, everything obtained so far is released. A count of 0 or less gives
// an empty list (still a list, not null).
void** AllocRows(const EngineSeam* seam, size_t rowBytes, int32_t count);

// Releases the rows and the list; a null list is ignored.
void FreeRows(const EngineSeam* seam, void** rows, int32_t count);
