// The plain reference engine run in-process over an image area, as a host run with the module's
// budget would run it: the independent expectation for what krfhost.exe writes, which runs the
// module's own engine.
#pragma once

#include <cstdint>

#include "host/core/HostImage.h"
#include "host/program/CommandLine.h"

struct EngineParameters {
    float radius = 3.0f;
    float threshold = 25.0f;
    int16_t quality = 5;
    int16_t mode = 0;
};

struct EngineRun {
    int16_t result = 0;
    veltane::host::Image8 output; // the image with the area replaced by the engine's result
    int32_t bands = 0;
};

// `image` holds the colour planes only. The budget is what Prepare gives the engine for a memory
// limit when no dialog is shown: a quarter of it.
EngineRun RunEngineDirectly(const veltane::host::Image8& image, const AreaRect& area,
                            const EngineParameters& parameters, int32_t memoryLimit);
