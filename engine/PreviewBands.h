// Preview runs with several bands smoothed at once. The preview's region is delivered whole before
// the run, its source apart from its destination, so every band's source is there from the start
// and no band waits for another: the threads smooth the band-planes straight into the destination,
// with the very bytes of one band after another as long as the layout is the budget's.
// Consecutive bands share a row whose later value stands, so a band that is not the last puts its
// own value of that row aside, where only its edge mode reads it. The caller's thread smooths too,
// asks whether to stop and blinks the busy line; no other thread calls out of the engine.
#pragma once

#include <cstdint>

#include "engine/BandGeometry.h"

struct EngineSeam;
struct StopSignal;
struct WorkingStorage;

// The preview's sign of life: blinks the busy line when 10 ticks have passed since the last blink.
void PaceBusyLine(const EngineSeam* seam, int32_t* nextTick);

// Threads, the caller's included, that the budget has room for: what the band plan leaves over
// and what it counts for a band's source and destination, which the delivered region holds. Every
// thread past the first needs its stack and a set of working rows, and the run its rows put
// aside. 1 when bands cannot run at once: one band, one thread, or no room for a second thread.
int32_t FitPreviewBands(const EngineSeam* seam, const BandPlan& plan, int32_t width, int32_t planes,
                        float radius, int32_t budget);

// Runs a preview run on that many threads over the row lists of the delivered region, the
// caller's thread smoothing with `callerSet` and asking `stop`. Returns 0, or engineStopped when
// the run was given up (the destination is then incomplete); `ran` is false, and nothing has been
// touched, when its memory could not be had. Every thread it starts has ended when it returns.
int16_t RunPreviewBands(EngineSeam* seam, const BandPlan& plan, int32_t threads,
                        const WorkingStorage& callerSet, uint8_t* const* sourceRows,
                        uint8_t* const* destRows, int32_t height, int32_t width, int32_t planes,
                        float radius, float threshold, int32_t quality, int32_t mode,
                        StopSignal* stop, int32_t* nextTick, bool* ran);
