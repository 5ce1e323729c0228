// One block of work, input and activity rows, and the two kernels to run it through.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct KernelBlock {
    int32_t rows = 0;
    int32_t width = 0;
    std::vector<std::vector<uint8_t>> input;
    std::vector<std::vector<int16_t>> work;
    std::vector<std::vector<uint8_t>> activity;

    KernelBlock(int32_t rows, int32_t width);
    // Input values and work values (value * 32) of every pixel.
    void Fill(const std::function<uint8_t(int32_t y, int32_t x)>& value);
};

#include "engine/RelaxKernel.h"

struct KernelUnderTest {
    const char* name;
    bool fast;                // the engine, not the reference
    RelaxKernelChoice choice; // the engine's strip sweep
};

// The engine with each strip sweep this processor can run, then the reference.
extern const std::vector<KernelUnderTest> kernels;
// The engine's entries of `kernels`.
std::vector<KernelUnderTest> EngineKernels();

// Runs the engine's kernels as `kernel` asks while it lives.
struct KernelChoiceScope {
    explicit KernelChoiceScope(const KernelUnderTest& kernel);
    ~KernelChoiceScope();
};

// One RelaxPlane call over the block, with the outer rows aliased as during the passes, and a
// table whose entry for d is table(d) for -8191 ... 8191; beyond that the storage holds garbage
// that must never be read.
void RunRelaxPlane(const KernelUnderTest& kernel, KernelBlock& block,
                   const std::function<int32_t(int32_t d)>& table, float bw, float threshold,
                   int32_t quality);

// The pixels each of `sweeps` sweeps visits (0 for those after the first that visits none), as
// the engine's kernel reports them strip by strip or as the reference counts them; the block as
// RunRelaxPlane leaves it.
std::vector<int64_t> VisitsBySweep(const KernelUnderTest& kernel, KernelBlock& block,
                                   const std::function<int32_t(int32_t d)>& table, float bw,
                                   float threshold, int32_t sweeps);

// One RunPassSchedule call over the block; returns the pass count.
int32_t RunSchedule(const KernelUnderTest& kernel, KernelBlock& block, float radius,
                    float threshold, int32_t quality,
                    std::vector<int16_t*>* pointersAfter = nullptr);
