// The banded driver: smooths a whole area of interleaved 8-bit pixels band by band within the
// memory budget, one plane at a time, applies the edge mode and writes the destination.
#pragma once

#include <cstdint>

struct EngineSeam;

// Runs over the area. Preview runs (regionInMemory set) read and write the whole region the seam
// delivers and make no host call; host runs request each band through the seam and report
// progress after it. Sets and returns the seam's result: 0, -108, the host's code, or -128 when
// the seam's shouldStop gave the run up (the destination is then incomplete).
// An empty area (no rows, no columns or no planes) succeeds without any request.
int16_t SmoothArea(EngineSeam* seam, int32_t height, int32_t width);

// The work behind SmoothArea, over two row-pointer lists of `height` entries.
int16_t SmoothImage(EngineSeam* seam, uint8_t** sourceRows, uint8_t** destRows, int32_t height,
                    int32_t width, int32_t planes, float radius, float threshold, int32_t quality,
                    int32_t mode, int32_t budget);
