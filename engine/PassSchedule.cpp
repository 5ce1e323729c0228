/*
 * Smooths one block by relaxing it repeatedly while the pass factor is quartered, with a response
 * table rebuilt for each pass. The table must be complete, extension included, before the sweeps
 * read it. A raised stop is looked at after each pass.
 */
#include "engine/PassSchedule.h"

#include <cstring>

#include "engine/EngineConstants.h"
#include "engine/RelaxKernel.h"
#include "engine/ResponseShape.h"
#include "engine/ResponseTable.h"
#include "engine/SweepCrew.h"

int32_t RunPassSchedule(const uint8_t* const* inputRows, int16_t** workRows,
                        uint8_t* const* activityRows, int32_t* table, int32_t rows, int32_t width,
                        float radius, float threshold, int32_t quality, SweepCrew* crew,
                        StopPoint stop) {
    const BlockConstants block = ComputeBlockConstants(radius, threshold);
    if (rows < 2) {
        return 0;
    }

    // The outer rows see their inner neighbours as their own outer neighbours: no flow crosses
    // the block's top and bottom while the passes run.
    int16_t* const firstRow = workRows[0];
    int16_t* const lastRow = workRows[rows - 1];
    workRows[0] = workRows[1];
    workRows[rows - 1] = workRows[rows - 2];

    int32_t passes = 0;
    float passFactor = 1.0f;
    // Radius 2 gives fmin = 1/16 and three passes: 1, 1/4 and 1/16. A radius below 0.5 gives fmin
    // above 1 and no pass.
    if (!(1.0f < block.fmin)) {
        do {
            const PassConstants pass = ComputePassConstants(block, passFactor);
            BuildResponseTable(table, responseTableLimit, block.r2, pass.x, pass.s, pass.y,
                               block.bw);
            ExtendResponseTable(table);
            const ResponseShape shape = ShapeOfResponse(
                ComputeTableShape(responseTableLimit, block.r2, pass.x, pass.s, pass.y, block.bw),
                pass.s);
            RelaxPlaneTogether(crew, inputRows, workRows, activityRows, table, rows, width,
                               block.bw, threshold, quality, stop, &shape);
            ++passes;
            passFactor = static_cast<float>(static_cast<double>(passFactor) * 0.25);
        } while (!(passFactor < block.fmin) && !Stopping(stop));
    }

    // The pointers go back before the copies: the real outer rows were out of the list during the
    // passes and still hold their old values, so they take their inner neighbours' results now.
    workRows[0] = firstRow;
    workRows[rows - 1] = lastRow;
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(int16_t);
    std::memcpy(workRows[0], workRows[1], rowBytes);
    std::memcpy(workRows[rows - 1], workRows[rows - 2], rowBytes);
    return passes;
}
