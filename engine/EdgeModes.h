// The Edge Only and Overlay Edge outputs: edges found in the smoothed band, painted white over
// black or over the smoothed pixels.
#pragma once

#include <cstdint>

// Marks, in `edgeRows` (count rows of width bytes, scratch), the pixels whose sum of squared plane
// differences to the right or lower neighbour exceeds the edge limit's integer form, then clears
// the band for Edge Only and paints the marked pixels white in all planes.
void MarkEdges(uint8_t* const* destRows, uint8_t* const* edgeRows, int32_t count, int32_t width,
               int32_t planes, float edgeLimit, int32_t mode);
