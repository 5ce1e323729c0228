// The threads of one SmoothImage call. The caller's thread leads group 0 and stays the only one
// that talks to the host; workers lead the other groups or sweep with a group's leader. Groups
// smooth different planes of a band at once; within a group the sweeps of one plane are shared
// (SweepCrew). Every worker is started by StartTeam and joined by StopTeam.
#pragma once

#include <cstdint>

#include "engine/StopSignal.h"

struct EngineSeam;

// One plane of one band, as a group smooths it: load, passes, store.
struct PlaneWork {
    uint8_t* const* sourceRows; // the band's read rows
    uint8_t* const* destRows;   // the band's output rows
    uint8_t** inputRows;
    int16_t** workRows;
    uint8_t** activityRows;
    int32_t* table; // centre of the set's table storage
    int32_t readRows;
    int32_t outputOffset; // output rows start this far into the read rows
    int32_t outputRows;
    int32_t width;
    int32_t planes;
    int32_t plane;
    float radius;
    float threshold;
    int32_t quality;
};

struct EngineTeam;

struct TeamShape {
    int32_t threads; // the caller's included
    int32_t groups;  // at most threads
};

// Starts up to shape.threads - 1 workers in shape.groups groups for blocks of up to `rows` rows
// and `quality` sweeps per pass. Fewer workers start when the host's thread service refuses one;
// null (the caller alone) when none starts or the team's own memory cannot be had.
EngineTeam* StartTeam(const EngineSeam* seam, TeamShape shape, int32_t rows, int32_t quality);

// Groups that really run; 1 for a null team.
int32_t TeamGroups(const EngineTeam* team);

// Smooths works[0] ... works[count - 1] at once, count at most TeamGroups; works[0] on the
// caller's thread, which alone asks `stop` (may be null) whether to stop. Returns when all are
// done or given up.
void RunPlanes(EngineTeam* team, const PlaneWork* works, int32_t count, StopSignal* stop);

// Ends and joins every worker, releases the team; a null team is ignored.
void StopTeam(const EngineSeam* seam, EngineTeam* team);
