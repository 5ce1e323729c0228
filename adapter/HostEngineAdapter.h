// The module's engine adapter: runs the portable engine over the host record of the call.
#pragma once

#include <cstdint>

struct FilterGlobals;

// Smooths the filter area (height rows, width columns) with the working parameters of `globals`
// and leaves the status in its result: 0, -108, the host's code, or, for the preview only, -128
// when input came for the dialog and the run was given up.
void RunWholeImage(FilterGlobals* globals, int32_t height, int32_t width);

// The preview's run over pixels it holds itself (with the run record's inDialog set, so the seam's
// regionInMemory): as RunWholeImage, reading `source` and writing `dest` instead of the host's
// delivered buffers.
void RunWholeImageOn(FilterGlobals* globals, uint8_t* source, int32_t sourceRowStride,
                     uint8_t* dest, int32_t destRowStride, int32_t height, int32_t width);

// What the preview's runs ask at each of the engine's pacing points (non-zero: stop). It looks
// for input waiting on the dialog's thread; tests wrap it to count the points.
using EngineStopAsk = int32_t (*)(void* context);
extern EngineStopAsk previewEngineStopAsk;
