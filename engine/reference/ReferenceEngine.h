// A plain, step-by-step version of the smoothing engine, written for clarity rather than speed.
// Tests compare the engine with it and benchmarks measure against it; the module never links it.
// The open cases are decided as in the engine: one-row blocks are left alone, one-column rows get
// no border copy, table differences are clamped to -8191 ... 8191, band heights below 2 fail with
// -108 and empty areas succeed without touching anything.
#pragma once

#include <cstdint>

struct EngineSeam;

namespace reference {

// Storage of one response table: differences -8192 ... 8193, centre 8192 entries in.
constexpr int32_t tableEntries = 16386;
constexpr int32_t tableCentre = 8192;

// What the reference kernel has done since the counts were last cleared, for measurements:
// sweeps run, interior pixels swept over, and pixels visited (active when reached).
struct WorkCounts {
    int64_t sweeps;
    int64_t sweptPixels;
    int64_t visits;
};
extern WorkCounts workCounts;

void BuildResponseTable(int32_t* table, int32_t limit, float r2, float x, float s, float y,
                        float bw);

void RelaxPlane(const uint8_t* const* inputRows, int16_t* const* workRows,
                uint8_t* const* activityRows, const int32_t* table, int32_t rows, int32_t width,
                float bw, float threshold, int32_t quality);

// Returns the number of passes run.
int32_t RunPassSchedule(const uint8_t* const* inputRows, int16_t** workRows,
                        uint8_t* const* activityRows, int32_t* table, int32_t rows, int32_t width,
                        float radius, float threshold, int32_t quality);

void MarkEdges(uint8_t* const* destRows, uint8_t* const* edgeRows, int32_t count, int32_t width,
               int32_t planes, float edgeLimit, int32_t mode);

int16_t SmoothImage(EngineSeam* seam, uint8_t** sourceRows, uint8_t** destRows, int32_t height,
                    int32_t width, int32_t planes, float radius, float threshold, int32_t quality,
                    int32_t mode, int32_t budget);

int16_t SmoothArea(EngineSeam* seam, int32_t height, int32_t width);

} // namespace reference
