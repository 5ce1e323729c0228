// What the smoothing engine needs from the world outside it: the part of the host record it reads
// and writes, the working parameters, and the host's callbacks. The portable engine sees only this
// record; the module fills it from the host record, tests and benchmarks fill it themselves.
#pragma once

#include <cstddef>
#include <cstdint>

// The rectangle rows of one band request, already offset by the top of the filter area and cut to
// 16 bits as the host record holds them.
struct BandRequest {
    int16_t sourceTop;
    int16_t sourceBottom;
    int16_t destTop;
    int16_t destBottom;
};

// The buffers the host delivered for the last request.
struct BandDelivery {
    uint8_t* sourcePixels;
    int32_t sourceRowStride;
    uint8_t* destPixels;
    int32_t destRowStride;
};

struct EngineSeam {
    // Plane range of the destination; both buffers carry this many bytes per pixel.
    int16_t destFirstPlane;
    int16_t destLastPlane;
    // Bytes set aside for the engine; the driver takes half of it.
    int32_t bufferBudget;
    // Top row of the filter area in image coordinates.
    int16_t filterTop;

    // The whole region, delivered up front (with regionInMemory set).
    uint8_t* sourcePixels;
    int32_t sourceRowStride;
    uint8_t* destPixels;
    int32_t destRowStride;

    // Working parameters.
    float radius;
    float threshold;
    int16_t quality; // SmoothQuality: sweeps per pass
    int16_t mode;    // SmoothMode
    // The whole region lies in sourcePixels and destPixels (the preview's runs): the driver
    // makes no host call (no band requests, no progress), leaves the band height uncapped and
    // paces the busy line by the tick count. Clear: every band is requested through requestBand.
    bool regionInMemory;

    // Result of the last SmoothArea.
    int16_t result;

    // Passed back to every callback.
    void* context;
    // Host runs: asks for the band's rectangles (advance-state) and reports what was delivered.
    // A non-zero code is the host's error.
    int16_t (*requestBand)(void* context, const BandRequest* request, BandDelivery* delivery);
    // Host runs: band `done` of `total` finished.
    void (*reportProgress)(void* context, int32_t done, int32_t total);
    // Preview runs: the tick counter and the busy line. Either may be null.
    int32_t (*tickCount)(void* context);
    void (*toggleBusyLine)(void* context);
    // Preview runs: asked on the caller's thread at every pacing point (between strips, passes
    // and planes); non-zero abandons the run, which then returns userCancelledError with the
    // destination incomplete. May be null.
    int32_t (*shouldStop)(void* context);
    // Working memory; null means malloc and free.
    void* (*allocate)(void* context, size_t bytes);
    void (*release)(void* context, void* block);

    // Threads for the inner work of one run, the caller's included; 0 or 1 is the caller alone,
    // as is a null startThread. A thread starts `run(argument)` with a stack of
    // engineWorkerStackBytes and returns a handle, or null when none can be had; joinThread waits
    // for it to end and releases it. The engine joins every thread it started before it returns,
    // and only the caller's thread ever calls the host.
    int32_t threads;
    void* (*startThread)(void* context, void (*run)(void* argument), void* argument);
    void (*joinThread)(void* context, void* thread);
    // Sleeping threads, when the platform's own way is cheaper than the threads library's (both
    // null otherwise): waitOnWord returns once *word no longer holds `seen`, after `milliseconds`
    // (negative: no limit) or any time earlier; wakeWord wakes every thread waiting on `word`.
    void (*waitOnWord)(void* context, const volatile int32_t* word, int32_t seen,
                       int32_t milliseconds);
    void (*wakeWord)(void* context, const volatile int32_t* word);
};

// Each worker's stack, counted against the budget with the rest of the working memory.
constexpr int32_t engineWorkerStackBytes = 64 * 1024;

// Working memory through the seam's allocator.
void* EngineAllocate(const EngineSeam* seam, size_t bytes);
void EngineRelease(const EngineSeam* seam, void* block);
