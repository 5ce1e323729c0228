// Abandoning a run part way: the caller's thread asks the seam whether to stop at each pacing
// point (between strips of a sweep, between passes and planes, and while it waits for the other
// threads), and a yes raises a flag that every thread of the run sees at its next pacing point.
// Only the caller's thread ever asks, since the answer may come from its window queue.
#pragma once

#include <atomic>
#include <cstdint>

struct StopSignal {
    int32_t (*ask)(void* context); // null: the run is never stopped
    void* context;
    std::atomic<bool> raised;
    // Wakes the threads that sleep while they wait, so that they see the flag; may be null.
    void (*wakeAll)(void* context);
    void* wakeContext;
};

// A pacing point as one thread sees it: whether it may ask, or only looks at the flag.
struct StopPoint {
    StopSignal* signal; // null: never stops
    bool asks;          // the caller's thread
};

// True once the run is to stop; asks first on the caller's thread.
inline bool Stopping(StopPoint point) {
    StopSignal* const signal = point.signal;
    if (signal == nullptr) {
        return false;
    }
    if (signal->raised.load(std::memory_order_seq_cst)) {
        return true;
    }
    if (point.asks && signal->ask != nullptr && signal->ask(signal->context) != 0) {
        signal->raised.store(true, std::memory_order_seq_cst);
        if (signal->wakeAll != nullptr) {
            signal->wakeAll(signal->wakeContext);
        }
        return true;
    }
    return false;
}

// The same pacing point seen from a thread that may not ask.
inline StopPoint Watching(StopPoint point) {
    return StopPoint{point.signal, false};
}
