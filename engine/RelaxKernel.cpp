/*
 * Picks a strip kernel from the processor's features or an explicit choice, and drives it over a
 * block of rows. RelaxPlane has StartRelaxBlock set the activity bytes and fill a RelaxBlock, then
 * repeats sweeps from top to bottom until one visits nothing, the quality count is reached or a
 * stop is raised. Each strip or pair of strips gets its row pointers from PointStrip, is swept by
 * the kernel, and then has its border columns renewed. The response table must have been through
 * ExtendResponseTable before a sweep reads it.
 */
#include "engine/RelaxKernel.h"

#include <cstring>

#include "engine/EngineConstants.h"
#include "engine/ResponseTable.h"
#include "engine/StripSweep.h"

namespace {

// What the processor offers, read once, the first time a kernel is chosen or asked about:
// __builtin_cpu_supports is only meaningful after __builtin_cpu_init, which a static initializer
// of this library cannot be sure has run. Its answers include the system's: AVX-512 counts only
// where the system saves the mask and upper vector registers.
struct ProcessorFeatures {
    bool avx2;
    bool avx512;
};

ProcessorFeatures ReadProcessor() {
    ProcessorFeatures features = {};
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    features.avx2 = __builtin_cpu_supports("avx2") != 0;
    // All four AVX-512 subsets must be present, and AVX2 too, so avx512 never holds without avx2.
    features.avx512 = features.avx2 && __builtin_cpu_supports("avx512f") != 0 &&
                      __builtin_cpu_supports("avx512bw") != 0 &&
                      __builtin_cpu_supports("avx512dq") != 0 &&
                      __builtin_cpu_supports("avx512vl") != 0;
#endif
    return features;
}

const ProcessorFeatures& Processor() {
    // A function-local static is initialised once even when several threads arrive together; later
    // calls only read it.
    static const ProcessorFeatures features = ReadProcessor();
    return features;
}

// Written only by ChooseRelaxKernel, which refuses a kernel the processor lacks; KernelOf relies
// on that and does not test an explicit choice again.
RelaxKernelChoice kernelChoice = relaxKernelAutomatic;

// Every kernel by its choice; the automatic one is the widest the processor has.
const StripKernel& KernelOf(RelaxKernelChoice choice) {
    switch (choice) {
    case relaxKernelPortable:
        return portableStripKernel;
    case relaxKernelSse2:
        return sse2StripKernel;
    case relaxKernelAvx2:
        return avx2StripKernel;
    case relaxKernelAvx512:
        return avx512StripKernel;
    default:
        if (Processor().avx512) {
            return avx512StripKernel;
        }
        return Processor().avx2 ? avx2StripKernel : sse2StripKernel;
    }
}

// Gives each border pixel its inner neighbour's value. At width 2 the second copy reads the column
// just written, so both end with the old row[1]; a single column stays as it is.
void CopyBorderColumns(int16_t* row, int32_t width) {
    if (width >= 2) {
        row[0] = row[1];
        row[width - 1] = row[width - 2];
    }
}

// Points a strip at the rows from `top`, leaving out the block's last entry. With 20 rows, 16
// lanes and top 17, count is 2: lanes 0 and 1 own rows 17 and 18, and the other lanes hold the
// work and activity of row 19, the row below.
void PointStrip(const RelaxBlock& block, int32_t top, int32_t lanes, StripRows* strip) {
    strip->count = block.rows - 1 - top < lanes ? block.rows - 1 - top : lanes;
    for (int32_t k = 0; k < lanes; ++k) {
        const bool own = k < strip->count;
        // A spare lane still needs a readable input row, so it borrows the strip's first.
        strip->input[k] = block.inputRows[top + (own ? k : 0)];
        strip->work[k] = block.workRows[top + (own ? k : strip->count)];
        strip->activity[k] = block.activityRows[top + (own ? k : strip->count)];
    }
    strip->above = block.workRows[top - 1];
    strip->below = block.workRows[top + strip->count];
    strip->aboveActivity = block.activityRows[top - 1];
    strip->belowActivity = block.activityRows[top + strip->count];
    strip->table = block.table;
    strip->shape = block.shape;
    strip->bfix = block.bfix;
    strip->tpos = block.tpos;
    strip->width = block.width;
    strip->pace = nullptr;
}

} // namespace

bool RelaxKernelAvailable(RelaxKernelChoice choice) {
    switch (choice) {
    case relaxKernelAvx2:
        return Processor().avx2;
    case relaxKernelAvx512:
        return Processor().avx512;
    default:
        return true;
    }
}

bool ChooseRelaxKernel(RelaxKernelChoice choice) {
    if (!RelaxKernelAvailable(choice)) {
        return false;
    }
    kernelChoice = choice;
    return true;
}

const StripKernel& CurrentStripKernel() {
    return KernelOf(kernelChoice);
}

void ExtendResponseTable(int32_t* table) {
    const int32_t last = responseTableLimit - 1;
    for (int32_t d = responseTableLimit; d < relaxTableReach; ++d) {
        table[d] = table[last];
    }
    // The negative side goes one entry further: index -16384 is the first entry of the storage,
    // while +16384 would lie past its end.
    for (int32_t d = responseTableLimit; d <= relaxTableReach; ++d) {
        table[-d] = table[-last];
    }
}

int32_t SweepStripOfBlock(const StripKernel& kernel, const RelaxBlock& block, int32_t top,
                          const StripPace* pace) {
    StripRows strip;
    PointStrip(block, top, kernel.lanes, &strip);
    strip.pace = pace;
    const int32_t visited = kernel.sweep(strip);
    // Only the strip's own rows: lanes past count point at the row below, which is not this
    // strip's to finish.
    for (int32_t k = 0; k < strip.count; ++k) {
        CopyBorderColumns(strip.work[k], block.width);
    }
    return visited;
}

namespace {

// Two full strips from row `top` at once. The border columns wait until both are swept: neither
// strip reads the other's.
int32_t SweepStripPairOfBlock(const StripKernel& kernel, const RelaxBlock& block, int32_t top) {
    // The strips meet: upper.below is the lower strip's first work row and lower.above the upper
    // strip's last, so sweepPair has to keep the order between them. Both must be full, which the
    // caller checks.
    StripRows upper;
    StripRows lower;
    PointStrip(block, top, kernel.lanes, &upper);
    PointStrip(block, top + kernel.lanes, kernel.lanes, &lower);
    const int32_t visited = kernel.sweepPair(upper, lower);
    for (int32_t k = 0; k < 2 * kernel.lanes; ++k) {
        CopyBorderColumns(block.workRows[top + k], block.width);
    }
    return visited;
}

} // namespace

// On false the block is left unfilled and must not be swept, though the activity bytes are set in
// every case.
bool StartRelaxBlock(const uint8_t* const* inputRows, int16_t* const* workRows,
                     uint8_t* const* activityRows, const int32_t* table, int32_t rows,
                     int32_t width, float bw, float threshold, int32_t quality,
                     const ResponseShape* shape, RelaxBlock* block) {
    const KernelConstants constants = ComputeKernelConstants(bw, threshold);
    for (int32_t y = 0; y < rows; ++y) {
        // With every byte set, the first sweep visits each interior pixel.
        std::memset(activityRows[y], 1, static_cast<size_t>(width));
    }
    if (quality <= 0 || rows <= 2) {
        return false;
    }
    if (width <= 2) {
        // No interior column: the first sweep visits nothing and ends the pass.
        for (int32_t y = 1; y <= rows - 2; ++y) {
            CopyBorderColumns(workRows[y], width);
        }
        return false;
    }
    block->inputRows = inputRows;
    block->workRows = workRows;
    block->activityRows = activityRows;
    block->table = table;
    const StripKernel& kernel = CurrentStripKernel();
    const bool computes =
        shape != nullptr && kernel.checkShape != nullptr && kernel.checkShape(*shape, table);
    // The shape is kept only if the kernel can check it and accepts it against this table; a null
    // shape leaves the table to supply the flows.
    block->shape = computes ? shape : nullptr;
    block->rows = rows;
    block->width = width;
    block->bfix = constants.bfix;
    block->tpos = constants.tpos;
    block->quality = quality;
    return true;
}

void RelaxPlane(const uint8_t* const* inputRows, int16_t* const* workRows,
                uint8_t* const* activityRows, const int32_t* table, int32_t rows, int32_t width,
                float bw, float threshold, int32_t quality, StopPoint stop,
                const ResponseShape* shape) {
    RelaxBlock block;
    if (!StartRelaxBlock(inputRows, workRows, activityRows, table, rows, width, bw, threshold,
                         quality, shape, &block)) {
        return;
    }
    // One kernel for the whole call: every strip of every sweep goes through it.
    const StripKernel& kernel = CurrentStripKernel();
    for (int32_t sweep = 0; sweep < quality; ++sweep) {
        bool touched = false;
        for (int32_t top = 1; top <= rows - 2; top += kernel.lanes) {
            if (Stopping(stop)) {
                return;
            }
            // A pair needs two full strips before the last row entry. With 40 rows and 16 lanes,
            // the pair at 1 covers rows 1 to 32, and a single strip at 33 takes the remaining six.
            if (kernel.sweepPair != nullptr && top + 2 * kernel.lanes <= rows - 1) {
                touched |= SweepStripPairOfBlock(kernel, block, top) != 0;
                // Steps over the pair's first strip; the loop's own increment steps over the
                // second.
                top += kernel.lanes;
                continue;
            }
            touched |= SweepStripOfBlock(kernel, block, top, nullptr) != 0;
        }
        // A sweep without a visit found no active pixel, so further sweeps would change nothing.
        if (!touched) {
            return;
        }
    }
}
