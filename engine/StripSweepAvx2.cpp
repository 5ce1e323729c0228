// The vector strip sweep with AVX2 (this file alone is compiled for it; the dispatch in
// RelaxKernel.cpp calls it only where the processor has it).
#include "engine/StripSweepAvx2Ops.h"

namespace {

int32_t SweepAvx2(const StripRows& strip) {
    return SweepVectorStrip<Avx2Ops>(strip);
}

} // namespace

const StripKernel avx2StripKernel = {"avx2", lanes, true, SweepAvx2, nullptr, nullptr};
