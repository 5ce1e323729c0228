// Independent pieces of one image's coding spread over the processors, each piece done once.
#pragma once

#include <cstddef>
#include <functional>

// How many threads the image codecs use: one per processor.
size_t CodecThreads();

// Calls work(0) to work(count - 1), at the same time on up to CodecThreads() threads, and
// returns when every call has; the first exception any call threw is thrown again here.
void ForEachStrip(size_t count, const std::function<void(size_t)>& work);
