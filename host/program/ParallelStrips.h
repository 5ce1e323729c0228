// Independent pieces of one image's coding spread over the processors, each piece done once.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

// How many threads the image codecs use: one per processor.
size_t CodecThreads();

// Calls work(0) to work(count - 1), at the same time on up to CodecThreads() threads, and
// returns when every call has; the first exception any call threw is thrown again here.
void ForEachStrip(size_t count, const std::function<void(size_t)>& work);

// Runs `work` on a thread of its own; where no thread can be had, when its result is first
// waited for.
template <typename Work> std::future<std::invoke_result_t<Work>> StartAside(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}
