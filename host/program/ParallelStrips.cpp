/*
 * Shares numbered pieces of work among the calling thread and helper threads through one atomic
 * counter, and hands the first failure back to the caller.
 */
#include "host/program/ParallelStrips.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

size_t CodecThreads() {
    // The library may report 0 when the processor count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void ForEachStrip(size_t count, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto drain = [&] {
        for (size_t strip = next++; strip < count; strip = next++) {
            // An exception leaving a helper thread would end the program, so it is caught here;
            // the remaining strips still run.
            try {
                work(strip);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min(CodecThreads(), count);
    // Starts at 1 because the calling thread is one of the workers.
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(drain);
        } catch (const std::system_error&) {
            break; // fewer helpers: the calling thread takes what they would have done
        }
    }
    drain();
    // The helpers use this function's locals by reference, so they must finish before `failure` is
    // read or the function returns.
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
