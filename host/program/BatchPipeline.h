// The batch worker's three stages over its jobs: the next image is read on a thread of its own
// while the current one is filtered on the calling thread (the host's thread, where every module
// call stays) and the previous one is written on a third thread. A job's memory is reserved
// before its image is decoded and given back once it is written, so that images overlap only
// while they fit together in the budget, and follow one after the other otherwise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The bytes the jobs in flight hold, against a budget.
class ImageMemory {
public:
    explicit ImageMemory(uint64_t budget) : budget_(budget) {}

    // Waits until `bytes` fit beside what is held, or nothing is held (a job larger than the
    // whole budget then runs alone), and holds them.
    void Acquire(uint64_t bytes);
    void Release(uint64_t bytes);

    uint64_t Budget() const { return budget_; }

private:
    const uint64_t budget_;
    uint64_t held_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A job as the stages pass it on; the stages' own record derives from it.
struct PipelineJob {
    virtual ~PipelineJob() = default;
    uint64_t reserved = 0; // what the read stage acquired; released after the write
};

struct PipelineStages {
    // On the reading thread: the next job, read as far as it can be, or null after the last.
    // Acquires the job's memory from `memory` (into `reserved`) before it holds the image.
    std::function<std::unique_ptr<PipelineJob>(ImageMemory& memory)> read;
    // On the calling thread, in job order.
    std::function<void(PipelineJob&)> filter;
    // On the writing thread, in job order.
    std::function<void(PipelineJob&)> write;
};

// Runs every job through the three stages until read returns null; returns once the last job is
// written. The stages catch their own failures: an exception that escapes one ends the process.
void RunPipeline(const PipelineStages& stages, ImageMemory& memory);

// For a crash handler, on any thread: waits until the writer of the pipeline running now has
// written every job handed to it. Returns at once outside a pipeline and on the writer's own
// thread. Takes no lock and allocates nothing.
void WaitForPipelineWriter();
