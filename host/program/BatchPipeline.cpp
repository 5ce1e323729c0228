#include "host/program/BatchPipeline.h"

#include <thread>

#include <windows.h>

namespace {

// Set while the writer has nothing in hand; read by a crash handler, which can take no lock.
HANDLE volatile writerIdle = nullptr;
DWORD volatile writerThread = 0;

// One job at a time from one thread to the next. The slot counts as taken from Put until the
// receiver calls Done, so that a sender waiting in WaitUntilFree holds back until the receiver
// has finished the job it was given, not merely taken it.
class Handoff {
public:
    explicit Handoff(HANDLE idleEvent = nullptr) : idleEvent_(idleEvent) {}

    void WaitUntilFree() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !taken_; });
    }
    // Waits until free, then hands the job over (null: the end of the jobs).
    void Put(std::unique_ptr<PipelineJob> job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !taken_; });
        job_ = std::move(job);
        taken_ = true;
        arrived_ = true;
        if (idleEvent_ != nullptr) {
            ResetEvent(idleEvent_);
        }
        changed_.notify_all();
    }
    std::unique_ptr<PipelineJob> Take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return arrived_; });
        arrived_ = false;
        return std::move(job_);
    }
    void Done() {
        std::lock_guard lock(mutex_);
        taken_ = false;
        if (idleEvent_ != nullptr) {
            SetEvent(idleEvent_);
        }
        changed_.notify_all();
    }

private:
    HANDLE idleEvent_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<PipelineJob> job_;
    bool taken_ = false;   // from Put until Done
    bool arrived_ = false; // from Put until Take
};

} // namespace

void ImageMemory::Acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= budget_; });
    held_ += bytes;
}

void ImageMemory::Release(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
    changed_.notify_all();
}

void RunPipeline(const PipelineStages& stages, ImageMemory& memory) {
    const HANDLE idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    Handoff toFilter;
    Handoff toWriter(idle);
    writerIdle = idle;
    // Only after the job before it has been taken is the next one read: one image read ahead.
    std::thread reader([&] {
        for (;;) {
            toFilter.WaitUntilFree();
            std::unique_ptr<PipelineJob> job = stages.read(memory);
            const bool last = job == nullptr;
            toFilter.Put(std::move(job));
            if (last) {
                return;
            }
        }
    });
    std::thread writer([&] {
        writerThread = GetCurrentThreadId();
        for (;;) {
            std::unique_ptr<PipelineJob> job = toWriter.Take();
            if (job == nullptr) {
                toWriter.Done();
                return;
            }
            stages.write(*job);
            memory.Release(job->reserved);
            job.reset();
            toWriter.Done();
        }
    });
    for (;;) {
        std::unique_ptr<PipelineJob> job = toFilter.Take();
        toFilter.Done();
        if (job != nullptr) {
            stages.filter(*job);
        }
        // The writer takes the next job only when it has written the one before.
        const bool last = job == nullptr;
        toWriter.Put(std::move(job));
        if (last) {
            break;
        }
    }
    reader.join();
    writer.join();
    writerIdle = nullptr;
    writerThread = 0;
    CloseHandle(idle);
}

void WaitForPipelineWriter() {
    const HANDLE idle = writerIdle;
    if (idle != nullptr && GetCurrentThreadId() != writerThread) {
        WaitForSingleObject(idle, INFINITE);
    }
}
