// One pass of relaxation sweeps over a block, with the activity map that lets settled pixels be
// skipped. The block's row-pointer entries 0 and rows - 1 designate rows 1 and rows - 2 while the
// passes run, so no flow crosses the block's top and bottom.
#pragma once

#include <cstdint>

// The kernel looks up every difference two work values can have (-16382 ... 16382) without a
// range test: its table storage reaches further than BuildResponseTable writes, and
// ExtendResponseTable carries the outermost written entries out to the ends.
constexpr int32_t relaxTableReach = 16384;
constexpr int32_t relaxTableEntries = 2 * relaxTableReach;
constexpr int32_t relaxTableCentre = relaxTableReach;

// Fills the entries beyond -8191 ... 8191 of a table built by BuildResponseTable, with centre
// `table` in storage of relaxTableEntries entries.
void ExtendResponseTable(int32_t* table);

// Which sweep code runs. Both give the same results; the wide one needs AVX2 on x86-64.
enum RelaxKernelChoice {
    relaxKernelAutomatic, // wide when the processor has it
    relaxKernelPortable,
};

void ChooseRelaxKernel(RelaxKernelChoice choice);

// Runs at most `quality` sweeps with the pass's table (an extended one).
void RelaxPlane(const uint8_t* const* inputRows, int16_t* const* workRows,
                uint8_t* const* activityRows, const int32_t* table, int32_t rows, int32_t width,
                float bw, float threshold, int32_t quality);
