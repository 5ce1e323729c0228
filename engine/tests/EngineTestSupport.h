// The band server of the engine's tests, the module's adapter tests, the host program's expected
// results and the benchmarks: test images, a host that serves bands and records what it was asked,
// and an allocator that counts and can refuse.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "engine/EngineSeam.h"

// Interleaved pixels, rows `stride` bytes apart.
struct TestImage {
    int32_t height = 0;
    int32_t width = 0;
    int32_t planes = 0;
    int32_t stride = 0;
    std::vector<uint8_t> pixels;

    uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * stride; }
    const uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * stride; }
    uint8_t& At(int32_t y, int32_t x, int32_t plane) { return Row(y)[x * planes + plane]; }
};

TestImage MakeImage(int32_t height, int32_t width, int32_t planes, uint8_t fill = 0);

// Flat patches, steps, ramps and noise of random strength, so that every response regime is hit.
TestImage MakeRandomImage(std::mt19937& random, int32_t height, int32_t width, int32_t planes);

// Counts allocations and live blocks; the allocation numbered `failAt` (from 1) is refused.
struct CountingAllocator {
    int64_t failAt = 0;
    int64_t calls = 0;
    int64_t live = 0;
    std::vector<size_t> sizes;
};

// Real threads for the engine; the attempt numbered `failFrom` (from 1) and every later one fail.
struct ThreadService {
    int32_t failFrom = 0;
    int32_t attempts = 0;
    int32_t started = 0;
    int32_t joined = 0;
    std::function<void()> beforeRun; // on each started thread, before the engine's work
};

// Plays the host for band requests: each request gets freshly allocated copies of the requested
// source rows and a destination buffer of exactly the requested rows (preset to the source), which
// is committed to the output when the next request comes or the run ends. Serving in place hands
// out the rows of the source and the output themselves, as a host that keeps whole images does
// (benchmarks measure the engine without the copies).
struct TestHost {
    const TestImage* source = nullptr;
    TestImage output;
    int16_t filterTop = 0;
    bool servesInPlace = false;
    int32_t failAtRequest = 0; // 1-based request that answers failCode
    int16_t failCode = 0;
    // Called with each request before it is served: a host that takes its time.
    std::function<void(const BandRequest&)> serving;
    std::vector<BandRequest> requests;
    std::vector<int64_t> liveAtRequests; // blocks of working memory held as each request came
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<uint8_t> sourceBand;
    std::vector<uint8_t> destBand;
    int32_t destTop = 0;
    int32_t destRows = 0;
    // Preview pacing.
    int32_t ticks = 0;
    int32_t tickStep = 0;
    int32_t tickCalls = 0;
    int32_t busyBlinks = 0;
    std::vector<int32_t> blinkTicks; // tick count at each blink
    // Stopping: the engine's questions, and the one (from 1) answered yes; 0 never says yes.
    int64_t stopAsks = 0;
    int64_t stopAtAsk = 0;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> askedOffCaller{
        false}; // a question came from another thread than the caller's
    // A request, a report, a tick or a blink came from another thread.
    std::atomic<bool> calledOffCaller{false};
    CountingAllocator allocator;
    ThreadService threadService;

    void Commit();
};

// A seam wired to `host`, with the parameters given. For preview runs the whole region is
// delivered up front from host.source into host.output.
EngineSeam MakeSeam(TestHost* host, float radius, float threshold, int16_t quality, int16_t mode,
                    int32_t bufferBudget, bool regionInMemory);

// The pieces of a run that the two engines must agree on.
struct RunRecord {
    int16_t result = 0;
    TestImage output;
    std::vector<BandRequest> requests;
    std::vector<int64_t> liveAtRequests;
    std::vector<std::pair<int32_t, int32_t>> progress;
    int64_t allocations = 0;
    int64_t leaked = 0;
    int32_t busyBlinks = 0;
    std::vector<int32_t> blinkTicks;
    int32_t tickCalls = 0;
    std::vector<size_t> allocationSizes;
    int32_t threadsStarted = 0;
    int32_t threadsJoined = 0;
    int64_t stopAsks = 0;
    bool askedOffCaller = false;
    bool calledOffCaller = false;
};

// Rows [top, bottom) of the non-empty source rectangles and destination rectangles the run asked
// for, in order: what was read and what was written, however the requests combined them.
std::vector<std::pair<int32_t, int32_t>> SourceRowsAsked(const RunRecord& run);
std::vector<std::pair<int32_t, int32_t>> DestRowsAsked(const RunRecord& run);

struct RunSetup {
    float radius = 3.0f;
    float threshold = 25.0f;
    int16_t quality = 5;
    int16_t mode = 0;
    int32_t bufferBudget = 8000000;
    bool regionInMemory = false;
    int16_t filterTop = 0;
    int64_t failAllocation = 0;
    int32_t failAtRequest = 0;
    int16_t failCode = 0;
    int32_t tickStep = 0;
    bool withBusyLine = true;
    int32_t threads = 0;        // the engine's threads, the caller's included
    int32_t failThreadFrom = 0; // see ThreadService
    bool asksToStop = false;    // the seam has a shouldStop, answering yes at stopAtAsk
    int64_t stopAtAsk = 0;
    std::function<void(const BandRequest&)> serving; // see TestHost
    std::function<void()> beforeWorkerRuns;          // see ThreadService
};

// Runs the engine (fast or reference) over `image`; the output starts as `outputFill` everywhere.
RunRecord RunEngine(bool fast, const TestImage& image, const RunSetup& setup,
                    uint8_t outputFill = 0xA5);

// The buffer budget (as the seam holds it) at which a host run gets band height `g`.
int32_t BudgetForBandHeight(int32_t g, int32_t width, int32_t planes, float radius);
