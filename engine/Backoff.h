// Waiting for another engine thread: a few pauses first (the usual wait is a few hundred
// cycles), then giving the processor away, then short sleeps for the long waits between bands.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

struct Backoff {
    int32_t rounds = 0;

    void Wait() {
        ++rounds;
        if (rounds < 128) {
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        } else if (rounds < 4096) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};
