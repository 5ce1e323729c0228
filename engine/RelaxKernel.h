// One pass of relaxation sweeps over a block, with the activity map that lets settled pixels be
// skipped. The block's row-pointer entries 0 and rows - 1 designate rows 1 and rows - 2 while the
// passes run, so no flow crosses the block's top and bottom.
#pragma once

#include <cstdint>

#include "engine/StopSignal.h"

struct ResponseShape;
struct StripKernel;
struct StripPace;
struct StripRows;

// The kernel looks up every difference two work values can have (-16382 ... 16382) without a
// range test: its table storage reaches further than BuildResponseTable writes, and
// ExtendResponseTable carries the outermost written entries out to the ends.
constexpr int32_t relaxTableReach = 16384;
constexpr int32_t relaxTableEntries = 2 * relaxTableReach;
constexpr int32_t relaxTableCentre = relaxTableReach;

// Fills the entries beyond -8191 ... 8191 of a table built by BuildResponseTable, with centre
// `table` in storage of relaxTableEntries entries.
void ExtendResponseTable(int32_t* table);

// Which strip sweep runs. All give the same results and report the same visits; each engine call
// takes the one chosen when it starts and keeps it for all its strips.
enum RelaxKernelChoice {
    relaxKernelAutomatic, // the widest the processor has (read once, the first time it matters)
    relaxKernelPortable,  // plain code, the reference path
    relaxKernelSse2,
    relaxKernelAvx2,
    relaxKernelAvx512,
};

bool RelaxKernelAvailable(RelaxKernelChoice choice);
// False, and nothing changes, when the processor lacks the kernel.
bool ChooseRelaxKernel(RelaxKernelChoice choice);
const StripKernel& CurrentStripKernel();

// Runs at most `quality` sweeps with the pass's table (an extended one); gives up between
// strips once `stop` is raised, leaving the work rows part swept. `shape`, where given, is the
// table's (ResponseShape.h), for a kernel that computes flows.
void RelaxPlane(const uint8_t* const* inputRows, int16_t* const* workRows,
                uint8_t* const* activityRows, const int32_t* table, int32_t rows, int32_t width,
                float bw, float threshold, int32_t quality, StopPoint stop = {},
                const ResponseShape* shape = nullptr);

// One block in the middle of a pass, for sweeps spread over several threads.
struct RelaxBlock {
    const uint8_t* const* inputRows;
    int16_t* const* workRows;
    uint8_t* const* activityRows;
    const int32_t* table;
    const ResponseShape* shape; // the table's, where the kernel computes its flows; else null
    int32_t rows;
    int32_t width;
    int32_t bfix;
    int32_t tpos;
    int32_t quality;
};

// What RelaxPlane does before its sweeps: sets every activity byte, handles the blocks no
// sweep can change and lets the current kernel check `shape` (null: none). False when no sweep
// is to run.
bool StartRelaxBlock(const uint8_t* const* inputRows, int16_t* const* workRows,
                     uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                     int32_t width, float bw, float threshold, int32_t quality,
                     const ResponseShape* shape, RelaxBlock* block);

// One sweep of the strip of `kernel.lanes` rows from row `top` (1, 1 + lanes, ...), border
// columns included; returns how many of its pixels were visited.
int32_t SweepStripOfBlock(const StripKernel& kernel, const RelaxBlock& block, int32_t top,
                          const StripPace* pace);
