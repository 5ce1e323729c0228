// Waiting for another engine thread: a few pauses first (the usual wait is a few hundred
// cycles), then giving the processor away, then short sleeps for the long waits between bands.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Inside a pass the wait is for a neighbour a few columns behind and must end the moment it
// does (busy); between passes and bands it may be long (idle).
struct Backoff {
    enum Kind { busy, idle };
    Kind kind = idle;
    int32_t rounds = 0;

    Backoff() = default;
    explicit Backoff(Kind kind) : kind(kind) {}

    void Wait() {
        ++rounds;
        if (rounds < 128) {
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        } else if (kind == busy || rounds < 4096) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};
