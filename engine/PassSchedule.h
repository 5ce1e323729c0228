// The graduated passes over one block (one plane of one band): a response table and a
// relaxation pass for each pass factor 1, 1/4, 1/16, ... down to 1 / (4 r^2).
#pragma once

#include <cstdint>

#include "engine/StopSignal.h"

struct SweepCrew;

// `table` is the centre of storage of relaxTableEntries entries. The work rows' pointer list is
// rearranged while the passes run and restored before returning. Returns the number of passes.
// A block of one row is left as it is. With a crew, its members share the sweeps. Once `stop`
// is raised the passes end early and the work rows hold no result.
int32_t RunPassSchedule(const uint8_t* const* inputRows, int16_t** workRows,
                        uint8_t* const* activityRows, int32_t* table, int32_t rows, int32_t width,
                        float radius, float threshold, int32_t quality, SweepCrew* crew = nullptr,
                        StopPoint stop = {});
