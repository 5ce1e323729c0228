/*
 * Wraps malloc and free with atomic counters in the module state, and lets a test set how many
 * allocations may still succeed.
 */
#include "state/ModuleMemory.h"

#include <cstdlib>

#include "state/ModuleState.h"

namespace {

bool AllocationAllowed() {
    ModuleAllocations& allocations = Module().allocations;
    ++allocations.attempts;
    // fetch_sub returns the count before subtracting: with 2 left, calls see 2, 1, then 0, and the
    // third fails.
    return !allocations.limited.load() || allocations.successesLeft.fetch_sub(1) > 0;
}

} // namespace

void* ModuleAllocate(size_t bytes) {
    if (!AllocationAllowed()) {
        return nullptr;
    }
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        ++Module().allocations.live;
    }
    return block;
}

void ModuleRelease(void* block) {
    if (block != nullptr) {
        --Module().allocations.live;
        std::free(block);
    }
}

void ModuleTestFailAllocationsAfter(int32_t successes) {
    ModuleAllocations& allocations = Module().allocations;
    allocations.limited = successes >= 0;
    allocations.successesLeft = successes;
    // The live count is kept, since blocks allocated earlier may still be released.
    allocations.attempts = 0;
}

void ModuleTestAllocationCounts(int32_t* attempts, int32_t* live) {
    const ModuleAllocations& allocations = Module().allocations;
    if (attempts != nullptr) {
        *attempts = allocations.attempts.load();
    }
    if (live != nullptr) {
        *live = allocations.live.load();
    }
}
