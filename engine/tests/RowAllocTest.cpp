// Row lists: all or nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/EngineSeam.h"
#include "engine/RowAlloc.h"

namespace {

// failAt counts from 1, so the default 0 refuses nothing. live is the allocations granted minus
// the releases and must be back at 0 once the rows are freed.
struct Counter {
    int64_t failAt = 0;
    int64_t calls = 0;
    int64_t live = 0;
};

void* CountedAllocate(void* context, size_t bytes) {
    Counter* counter = static_cast<Counter*>(context);
    if (++counter->calls == counter->failAt) {
        return nullptr;
    }
    ++counter->live;
    return std::malloc(bytes);
}

void CountedRelease(void* context, void* block) {
    // Counts without looking at the block, so even a release of null would show, as a live count
    // that is too low.
    --static_cast<Counter*>(context)->live;
    std::free(block);
}

// The seam keeps a pointer to the counter, which must outlive it.
EngineSeam SeamOf(Counter* counter) {
    EngineSeam seam = {};
    seam.context = counter;
    seam.allocate = CountedAllocate;
    seam.release = CountedRelease;
    return seam;
}

TEST(AllocRows, GivesCountSeparateRows) {
    Counter counter;
    const EngineSeam seam = SeamOf(&counter);
    void** rows = AllocRows(&seam, 16, 5);
    ASSERT_NE(rows, nullptr);
    // Five rows plus the list that holds them.
    EXPECT_EQ(counter.live, 6);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(rows[i], nullptr);
        std::memset(rows[i], i, 16);
        for (int j = 0; j < i; ++j) {
            EXPECT_NE(rows[i], rows[j]);
        }
    }
    FreeRows(&seam, rows, 5);
    EXPECT_EQ(counter.live, 0);
}

TEST(AllocRows, AnyRefusedAllocationGivesNullAndLeavesNothing) {
    // The list first, then the rows one by one: refuse each of the six in turn.
    for (int64_t failAt = 1; failAt <= 6; ++failAt) {
        Counter counter;
        counter.failAt = failAt;
        const EngineSeam seam = SeamOf(&counter);
        EXPECT_EQ(AllocRows(&seam, 16, 5), nullptr) << failAt;
        EXPECT_EQ(counter.live, 0) << failAt;
        // Allocation has to stop at the refusal. With failAt 3 the list and the first row are
        // granted and the second row is refused; both granted blocks are then released, giving
        // calls 3 and live 0.
        EXPECT_EQ(counter.calls, failAt) << failAt;
    }
}

TEST(AllocRows, NoRowsIsAnEmptyListNotAFailure) {
    const int32_t counts[] = {0, -3};
    for (int32_t count : counts) {
        Counter counter;
        const EngineSeam seam = SeamOf(&counter);
        void** rows = AllocRows(&seam, 16, count);
        // Null is kept for failure, so an empty list must still be a non-null pointer, and
        // FreeRows must leave nothing live even for a count of -3.
        EXPECT_NE(rows, nullptr) << count;
        FreeRows(&seam, rows, count);
        EXPECT_EQ(counter.live, 0) << count;
    }
}

TEST(AllocRows, DefaultsToTheStandardAllocator) {
    const EngineSeam seam = {};
    void** rows = AllocRows(&seam, 8, 3);
    ASSERT_NE(rows, nullptr);
    FreeRows(&seam, rows, 3);
}

} // namespace
