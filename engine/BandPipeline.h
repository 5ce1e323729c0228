// Host runs with several bands smoothed at once. A band depends only on its own source rows (the
// host serves the source unchanged, apart from the destination), so its planes can be smoothed
// beside other bands' with the very result of the one-thread run, each with its own working rows,
// as long as the band layout is the one the budget gives. The host's thread fetches the sources
// band after band into the module's own memory (source-only requests), the threads smooth the
// band-planes, and the host's thread writes the results back strictly in band order, each right
// after its own destination-only request (the host's destination is valid only until the next
// request), with the edge mode and the progress report after it. Every worker's working rows are
// one block whose pages the worker itself faults in, and what no band needs any more goes back
// while the run goes on; every allocation and release is the caller's.
#pragma once

#include <cstdint>

#include "engine/BandGeometry.h"

struct EngineSeam;
struct WorkingStorage;

struct PipelineShape {
    int32_t threads; // the caller's included
    int32_t slots;   // bands in flight: fetched, being smoothed or waiting to be written
};

// Threads and bands in flight that the budget has room for beside what the band plan counts
// (one band and one set of working rows): every thread past the first needs its stack and a set
// of working rows, every band past the first its source and result. Null shape ({1, 1}) when
// bands cannot run at once: one band, one thread, or room for one band only.
PipelineShape FitBandPipeline(const EngineSeam* seam, const BandPlan& plan, int32_t width,
                              int32_t planes, float radius, int32_t budget);

// Runs a host run in that shape, the caller's thread smoothing with `callerSet`. Returns the run's
// result (0 or the host's code); `ran` is false, and nothing has been asked of the host, when its
// memory could not be had. Every thread it starts has ended when it returns.
int16_t RunBandPipeline(EngineSeam* seam, const BandPlan& plan, PipelineShape shape,
                        const WorkingStorage& callerSet, int32_t height, int32_t width,
                        int32_t planes, float radius, float threshold, int32_t quality,
                        int32_t mode, bool* ran);
