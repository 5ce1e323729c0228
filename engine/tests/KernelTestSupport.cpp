/*
 * Runs one block of pixel rows through either the engine or the reference, so that a test can loop
 * over `kernels` and compare results bit for bit. A KernelBlock owns the rows; each runner takes
 * row pointers from it, builds a response table, and calls the chosen side, which changes the
 * block in place. The strip sweep in use is process-wide state, so the runners hold a
 * KernelChoiceScope around their engine calls and leave the automatic choice behind them.
 */
#include "engine/tests/KernelTestSupport.h"

#include "engine/PassSchedule.h"
#include "engine/RelaxKernel.h"
#include "engine/StripSweep.h"
#include "engine/reference/ReferenceEngine.h"

namespace {

std::vector<KernelUnderTest> AvailableKernels() {
    // The reference stays last, and the filter below keeps the order, because tests take
    // `kernels.back()` for it.
    const KernelUnderTest all[] = {{"engine", true, relaxKernelAutomatic},
                                   {"engine (portable)", true, relaxKernelPortable},
                                   {"engine (sse2)", true, relaxKernelSse2},
                                   {"engine (avx2)", true, relaxKernelAvx2},
                                   {"engine (avx512)", true, relaxKernelAvx512},
                                   {"reference", false, relaxKernelAutomatic}};
    std::vector<KernelUnderTest> available;
    for (const KernelUnderTest& kernel : all) {
        if (RelaxKernelAvailable(kernel.choice)) {
            available.push_back(kernel);
        }
    }
    return available;
}

} // namespace

// Filled during static initialisation, so an initialiser in another source file could still find
// it empty; test bodies run later and see it complete.
const std::vector<KernelUnderTest> kernels = AvailableKernels();

std::vector<KernelUnderTest> EngineKernels() {
    std::vector<KernelUnderTest> engine;
    for (const KernelUnderTest& kernel : kernels) {
        if (kernel.fast) {
            engine.push_back(kernel);
        }
    }
    return engine;
}

KernelChoiceScope::KernelChoiceScope(const KernelUnderTest& kernel) {
    ChooseRelaxKernel(kernel.choice);
}

// Goes back to the automatic choice, not to the one in force before, so an inner scope that ends
// also cancels an outer one.
KernelChoiceScope::~KernelChoiceScope() {
    ChooseRelaxKernel(relaxKernelAutomatic);
}

// Activity starts at 7, which is neither the 0 nor the 1 that tests expect afterwards, so an entry
// the kernel failed to write shows up.
KernelBlock::KernelBlock(int32_t rows, int32_t width)
    : rows(rows), width(width), input(rows, std::vector<uint8_t>(width)),
      work(rows, std::vector<int16_t>(width)), activity(rows, std::vector<uint8_t>(width, 7)) {}

void KernelBlock::Fill(const std::function<uint8_t(int32_t y, int32_t x)>& value) {
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            input[y][x] = value(y, x);
            // The largest product, 255 * 32 = 8160, fits an int16_t.
            work[y][x] = static_cast<int16_t>(input[y][x] * 32);
        }
    }
}

namespace {

// Borrowed row pointers, good only while the block's rows are neither resized nor destroyed.
// Redirecting one changes which row a kernel sees and leaves the block's own rows alone.
struct Pointers {
    std::vector<const uint8_t*> input;
    std::vector<int16_t*> work;
    std::vector<uint8_t*> activity;
};

Pointers PointersOf(KernelBlock& block) {
    Pointers p;
    for (int32_t y = 0; y < block.rows; ++y) {
        p.input.push_back(block.input[y].data());
        p.work.push_back(block.work[y].data());
        p.activity.push_back(block.activity[y].data());
    }
    return p;
}

constexpr int32_t garbage = 0x3C3C3C3C;

} // namespace

void RunRelaxPlane(const KernelUnderTest& kernel, KernelBlock& block,
                   const std::function<int32_t(int32_t d)>& table, float bw, float threshold,
                   int32_t quality) {
    Pointers p = PointersOf(block);
    // Only the pointers are aliased, so the block's own first and last rows keep their values.
    // With two rows both pointers end at row 1; with one row there is no neighbour to point at.
    if (block.rows >= 2) {
        p.work[0] = p.work[1];
        p.work[block.rows - 1] = p.work[block.rows - 2];
    }
    const int32_t entries = kernel.fast ? relaxTableEntries : reference::tableEntries;
    const int32_t centre = kernel.fast ? relaxTableCentre : reference::tableCentre;
    std::vector<int32_t> storage(entries, garbage);
    int32_t* t = storage.data() + centre;
    for (int32_t d = -8191; d <= 8191; ++d) {
        t[d] = table(d);
    }
    if (kernel.fast) {
        const KernelChoiceScope choice(kernel);
        // Has to follow the loop that fills the table and precede the kernel that reads it; the
        // reference runs without this step.
        ExtendResponseTable(t);
        RelaxPlane(p.input.data(), p.work.data(), p.activity.data(), t, block.rows, block.width, bw,
                   threshold, quality);
    } else {
        reference::RelaxPlane(p.input.data(), p.work.data(), p.activity.data(), t, block.rows,
                              block.width, bw, threshold, quality);
    }
}

std::vector<int64_t> VisitsBySweep(const KernelUnderTest& kernel, KernelBlock& block,
                                   const std::function<int32_t(int32_t d)>& table, float bw,
                                   float threshold, int32_t sweeps) {
    std::vector<int64_t> visits;
    if (!kernel.fast) {
        // The reference counts its visits over a whole call: n sweeps from the same start, less
        // the n - 1 before them.
        const KernelBlock start = block;
        // If calls of one, two and three sweeps count 16, 28 and 34 visits, the sweeps made 16, 12
        // and 6.
        int64_t before = 0;
        for (int32_t n = 1; n <= sweeps; ++n) {
            // Each call relaxes the block in place, so every round restarts from the copy; the
            // last round leaves the result of all the sweeps.
            block = start;
            reference::workCounts = {};
            RunRelaxPlane(kernel, block, table, bw, threshold, n);
            visits.push_back(reference::workCounts.visits - before);
            before = reference::workCounts.visits;
        }
        return visits;
    }
    Pointers p = PointersOf(block);
    // Needs at least two rows; unlike RunRelaxPlane, nothing here checks for that.
    p.work[0] = p.work[1];
    p.work[block.rows - 1] = p.work[block.rows - 2];
    std::vector<int32_t> storage(relaxTableEntries, garbage);
    int32_t* t = storage.data() + relaxTableCentre;
    for (int32_t d = -8191; d <= 8191; ++d) {
        t[d] = table(d);
    }
    ExtendResponseTable(t);
    const KernelChoiceScope choice(kernel);
    RelaxBlock relax;
    if (!StartRelaxBlock(p.input.data(), p.work.data(), p.activity.data(), t, block.rows,
                         block.width, bw, threshold, sweeps, nullptr, &relax)) {
        return visits;
    }
    // Read after `choice` is set, since the scope decides which strip kernel is current.
    const StripKernel& strips = CurrentStripKernel();
    for (int32_t n = 0; n < sweeps; ++n) {
        int64_t sweep = 0;
        // Interior rows are 1 to rows - 2, taken from the top down. With 21 rows and 8 lanes the
        // strips start at 1, 9 and 17, and the last has only rows 17 to 19.
        for (int32_t top = 1; top <= block.rows - 2; top += strips.lanes) {
            sweep += SweepStripOfBlock(strips, relax, top, nullptr);
        }
        visits.push_back(sweep);
    }
    return visits;
}

int32_t RunSchedule(const KernelUnderTest& kernel, KernelBlock& block, float radius,
                    float threshold, int32_t quality, std::vector<int16_t*>* pointersAfter) {
    // The outer rows are not aliased here as they are in RunRelaxPlane: their treatment is part of
    // what the schedule tests check.
    Pointers p = PointersOf(block);
    std::vector<int32_t> storage(kernel.fast ? relaxTableEntries : reference::tableEntries);
    int32_t passes;
    const KernelChoiceScope choice(kernel);
    if (kernel.fast) {
        passes = RunPassSchedule(p.input.data(), p.work.data(), p.activity.data(),
                                 storage.data() + relaxTableCentre, block.rows, block.width, radius,
                                 threshold, quality);
    } else {
        passes = reference::RunPassSchedule(p.input.data(), p.work.data(), p.activity.data(),
                                            storage.data() + reference::tableCentre, block.rows,
                                            block.width, radius, threshold, quality);
    }
    if (pointersAfter != nullptr) {
        *pointersAfter = p.work;
    }
    return passes;
}
