// The relaxation sweeps sixteen rows at a time in vectors, for x86-64 processors with AVX2. Same
// visits, same order of dependent updates, same results as the portable kernel.
#pragma once

#include <cstdint>

// Whether this build and this processor can run the wide kernel.
bool WideRelaxAvailable();

// At most `quality` sweeps over a block whose activity rows are already all set; rows >= 3 and
// width >= 3. `table` is an extended table (RelaxKernel.h).
void WideRelaxSweeps(const uint8_t* const* inputRows, int16_t* const* workRows,
                     uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                     int32_t width, int32_t bfix, int32_t tpos, int32_t quality);
