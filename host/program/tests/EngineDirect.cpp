/*
 * Cuts the area out of the image, runs the engine on that part alone, and pastes the result back
 * into a copy of the whole image. Pixels outside the area therefore stay as they were.
 */
#include "host/program/tests/EngineDirect.h"

#include <algorithm>

#include "engine/tests/EngineTestSupport.h"

using veltane::host::Image8;

EngineRun RunEngineDirectly(const Image8& image, const AreaRect& area,
                            const EngineParameters& parameters, int32_t memoryLimit) {
    const int32_t rows = area.bottom - area.top;
    const int32_t rowBytes = (area.right - area.left) * image.planes;
    TestImage part = MakeImage(rows, area.right - area.left, image.planes);
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* const from = image.Pixel(area.left, area.top + row);
        std::copy_n(from, rowBytes, part.Row(row));
    }

    RunSetup setup;
    setup.radius = parameters.radius;
    setup.threshold = parameters.threshold;
    setup.quality = parameters.quality;
    setup.mode = parameters.mode;
    // A limit of 8 << 20 bytes gives a budget of 2097152.
    setup.bufferBudget = memoryLimit / 4;
    // The engine is told the area's top row, which has to fit in 16 bits.
    setup.filterTop = static_cast<int16_t>(area.top);
    const RunRecord record = RunEngine(/*fast=*/false, part, setup);

    EngineRun run;
    run.result = record.result;
    run.output = image;
    for (int32_t row = 0; row < rows; ++row) {
        std::copy_n(record.output.Row(row), rowBytes, run.output.Pixel(area.left, area.top + row));
    }
    // Each request the engine recorded counts as one band.
    run.bands = static_cast<int32_t>(record.requests.size());
    return run;
}
