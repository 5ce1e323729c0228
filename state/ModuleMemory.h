// The module's own use of the standard allocator (the engine's working memory, the start records
// of its threads), in one place so that a test can count it and make it fail as it makes the
// utility library's allocations fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// What the counting keeps; zero at load: no limit.
struct ModuleAllocations {
    std::atomic<bool> limited;
    std::atomic<int32_t> successesLeft;
    std::atomic<int32_t> attempts;
    std::atomic<int32_t> live;
};

// malloc and free, counted. Safe from any thread.
void* ModuleAllocate(size_t bytes);
void ModuleRelease(void* block);

// Tests: the next `successes` allocations succeed and every later one fails (negative: no limit,
// as at load); the counters restart at zero.
void ModuleTestFailAllocationsAfter(int32_t successes);
// Attempts since the last call above, and blocks alive now (either pointer may be null).
void ModuleTestAllocationCounts(int32_t* attempts, int32_t* live);
