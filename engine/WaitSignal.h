// Where engine threads wait for each other. The usual wait is short (a neighbour strip a few
// hundred cycles behind), so a waiter first looks again and again for a bounded time, a few tens
// of microseconds, about what a sleep and a wake cost; past that it sleeps, so that a machine busy
// with other work gets the processor back instead of losing it to polling, and a thread that is
// not running does not keep the ones that wait for it running too.
//
// Sleeping is the platform's when the seam offers it (waiting on a word, which costs far less
// under Wine than the threads library's condition variables, whose every wait and wake is a
// round trip to the Wine server), else a condition variable.
//
// The rule that makes a sleeper never miss its wake: what it waits for changes by a sequentially
// consistent store (or read-modify-write) and is read that way by `ready`, and the thread that
// changed it calls Wake afterwards. A sleeper counts itself in before it looks for the last time,
// so either it sees the change or Wake sees it counted. Wake costs one load while nobody sleeps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The platform's sleep on a word (see EngineSeam); both null for the condition variable.
struct WordWaits {
    void (*wait)(void* context, const volatile int32_t* word, int32_t seen, int32_t milliseconds);
    void (*wake)(void* context, const volatile int32_t* word);
    void* context;
};

struct EngineSeam;

// The seam's sleep on a word, or none when it offers only half of it.
WordWaits WordWaitsOf(const EngineSeam* seam);

struct WaitSignal {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int32_t> sleepers{0};
    std::atomic<int32_t> wakes{0}; // the word that word sleepers sleep on
    WordWaits words{nullptr, nullptr, nullptr};
};

namespace wait_detail {

// Ends the spin: the time stamp counter where there is one, a count of pauses elsewhere.
#if defined(__i386__) || defined(__x86_64__)
constexpr uint64_t spinTicks = 20000; // 5 to 20 microseconds at 1 to 4 GHz
inline uint64_t SpinStart() {
    return __builtin_ia32_rdtsc();
}
inline bool SpinOver(uint64_t start, int32_t) {
    return __builtin_ia32_rdtsc() - start > spinTicks;
}
inline void PauseOnce() {
    __builtin_ia32_pause();
}
#else
inline uint64_t SpinStart() {
    return 0;
}
inline bool SpinOver(uint64_t, int32_t spins) {
    return spins > 4096;
}
inline void PauseOnce() {}
#endif

template <typename Ready> bool Spin(Ready& ready) {
    const uint64_t start = SpinStart();
    for (int32_t spins = 0;; ++spins) {
        if (ready()) {
            return true;
        }
        // The clock is read every few rounds only.
        if ((spins & 15) == 15 && SpinOver(start, spins)) {
            return false;
        }
        PauseOnce();
    }
}

inline const volatile int32_t* WordOf(const std::atomic<int32_t>& word) {
    return reinterpret_cast<const volatile int32_t*>(&word);
}

// One sleep while !ready(), at most `milliseconds` (negative: no limit); the caller has counted
// itself in. Returns ready().
template <typename Ready> bool SleepOnce(WaitSignal& signal, Ready& ready, int32_t milliseconds) {
    if (signal.words.wait != nullptr) {
        const int32_t seen = signal.wakes.load(std::memory_order_seq_cst);
        if (ready()) {
            return true;
        }
        signal.words.wait(signal.words.context, WordOf(signal.wakes), seen, milliseconds);
        return ready();
    }
    std::unique_lock<std::mutex> lock(signal.mutex);
    if (milliseconds < 0) {
        while (!ready()) {
            signal.changed.wait(lock);
        }
        return true;
    }
    return signal.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

} // namespace wait_detail

inline void Wake(WaitSignal& signal) {
    if (signal.sleepers.load(std::memory_order_seq_cst) == 0) {
        return;
    }
    if (signal.words.wake != nullptr) {
        signal.wakes.fetch_add(1, std::memory_order_seq_cst);
        signal.words.wake(signal.words.context, wait_detail::WordOf(signal.wakes));
        return;
    }
    // Taking the mutex orders this wake after a sleeper's last look, or before its first.
    { const std::lock_guard<std::mutex> lock(signal.mutex); }
    signal.changed.notify_all();
}

// Returns once ready() is true.
template <typename Ready> void WaitUntil(WaitSignal& signal, Ready&& ready) {
    if (wait_detail::Spin(ready)) {
        return;
    }
    signal.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!wait_detail::SleepOnce(signal, ready, -1)) {
    }
    signal.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

// Returns ready(), once it is true or about `milliseconds` have passed: for the caller's thread,
// which must keep asking the host whether to stop while it waits.
template <typename Ready> bool WaitAWhile(WaitSignal& signal, int32_t milliseconds, Ready&& ready) {
    if (wait_detail::Spin(ready)) {
        return true;
    }
    signal.sleepers.fetch_add(1, std::memory_order_seq_cst);
    const bool done = wait_detail::SleepOnce(signal, ready, milliseconds);
    signal.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    return done;
}
