// The batch worker's stages over jobs that stand for images: job order, the threads each stage
// runs on, and the overlap of the three stages exactly when the budget holds the jobs together.
#include "host/program/BatchPipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

struct TestJob final : PipelineJob {
    int number = 0;
};

// What the stages saw, under one lock.
struct Observed {
    std::mutex mutex;
    std::condition_variable changed;
    int read = 0;     // jobs whose read has begun
    int filtered = 0; // jobs whose filter has begun
    int holding = 0;  // jobs between their memory's acquisition and the end of their write
    int mostHolding = 0;
    std::vector<int> writeOrder;
    std::vector<std::thread::id> readThreads, filterThreads, writeThreads;
    bool allThreeMet = false;

    // Waits for the condition; the guard only ends a test whose pipeline never gets there.
    template <typename Condition> bool WaitFor(std::unique_lock<std::mutex>& lock, Condition c) {
        return changed.wait_for(lock, std::chrono::seconds(30), c);
    }
};

struct Run {
    int jobs;
    uint64_t budget;
    uint64_t jobBytes;
    // Read of job 3 and filter of job 2 stay in progress until write of job 1 has seen them
    // both begun, which only a pipeline that overlaps the three lets happen.
    bool meetInTheMiddle;
    // While job 1 is written, a pipeline that held too many jobs would have read this many and
    // one more: the writer gives it a moment to do so, which a right one lets pass unused.
    int probeAhead = 0;
};

void RunJobs(const Run& run, Observed& seen) {
    ImageMemory memory(run.budget);
    PipelineStages stages;
    int next = 0;
    stages.read = [&](ImageMemory& held) -> std::unique_ptr<PipelineJob> {
        if (next == run.jobs) {
            return nullptr;
        }
        auto job = std::make_unique<TestJob>();
        job->number = ++next;
        job->reserved = run.jobBytes;
        held.Acquire(job->reserved);
        std::unique_lock lock(seen.mutex);
        seen.read = job->number;
        seen.holding += 1;
        seen.mostHolding = std::max(seen.mostHolding, seen.holding);
        seen.readThreads.push_back(std::this_thread::get_id());
        seen.changed.notify_all();
        if (run.meetInTheMiddle && job->number == 3) {
            seen.WaitFor(lock, [&] { return seen.allThreeMet; });
        }
        return job;
    };
    stages.filter = [&](PipelineJob& base) {
        const int number = static_cast<TestJob&>(base).number;
        std::unique_lock lock(seen.mutex);
        seen.filtered = number;
        seen.filterThreads.push_back(std::this_thread::get_id());
        seen.changed.notify_all();
        if (run.meetInTheMiddle && number == 2) {
            seen.WaitFor(lock, [&] { return seen.allThreeMet; });
        }
    };
    stages.write = [&](PipelineJob& base) {
        const int number = static_cast<TestJob&>(base).number;
        std::unique_lock lock(seen.mutex);
        if (run.meetInTheMiddle && number == 1) {
            // Said under the lock, so that the read and the filter waiting for it see it.
            seen.allThreeMet =
                seen.WaitFor(lock, [&] { return seen.read == 3 && seen.filtered == 2; });
            seen.changed.notify_all();
        }
        if (run.probeAhead > 0 && number == 1) {
            seen.changed.wait_for(lock, std::chrono::milliseconds(300),
                                  [&] { return seen.read > run.probeAhead; });
        }
        seen.writeOrder.push_back(number);
        seen.holding -= 1;
        seen.writeThreads.push_back(std::this_thread::get_id());
        seen.changed.notify_all();
    };
    RunPipeline(stages, memory);
}

std::vector<int> OneTo(int count) {
    std::vector<int> numbers;
    for (int number = 1; number <= count; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

TEST(BatchPipeline, JobsAreWrittenInOrderWithFilteringOnTheCallingThread) {
    Observed seen;
    RunJobs({7, 1000, 10, false}, seen);
    EXPECT_EQ(seen.writeOrder, OneTo(7));
    ASSERT_EQ(seen.filterThreads.size(), 7u);
    for (size_t job = 0; job < 7; ++job) {
        EXPECT_EQ(seen.filterThreads[job], std::this_thread::get_id());
        EXPECT_NE(seen.readThreads[job], std::this_thread::get_id());
        EXPECT_NE(seen.writeThreads[job], std::this_thread::get_id());
        EXPECT_NE(seen.readThreads[job], seen.writeThreads[job]);
    }
}

TEST(BatchPipeline, ThreeJobsThatFitTogetherAreReadFilteredAndWrittenAtOnce) {
    Observed seen;
    RunJobs({5, 30, 10, true}, seen);
    EXPECT_TRUE(seen.allThreeMet);
    EXPECT_EQ(seen.writeOrder, OneTo(5));
    // One read ahead and one written behind: never a fourth image.
    EXPECT_EQ(seen.mostHolding, 3);
}

struct BudgetCase {
    const char* name;
    uint64_t budget;
    uint64_t jobBytes;
    int mostTogether;
};

class BatchPipelineBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(BatchPipelineBudget, HoldsNoMoreJobsThanTheBudgetHasRoomFor) {
    Observed seen;
    RunJobs({6, GetParam().budget, GetParam().jobBytes, false, GetParam().mostTogether}, seen);
    EXPECT_EQ(seen.writeOrder, OneTo(6));
    EXPECT_LE(seen.mostHolding, GetParam().mostTogether);
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, BatchPipelineBudget,
    testing::Values(BudgetCase{"oneAtATime", 15, 10, 1}, BudgetCase{"twoAtATime", 25, 10, 2},
                    // A job larger than the whole budget runs alone rather than never.
                    BudgetCase{"largerThanTheBudget", 5, 10, 1}, BudgetCase{"roomy", 1000, 10, 3}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

} // namespace
