// The module's engine adapter: runs the portable engine over the host record of the call.
#pragma once

#include <cstdint>

struct FilterGlobals;

// Smooths the filter area (height rows, width columns) with the working parameters of `globals`
// and leaves the status in its result.
void RunWholeImage(FilterGlobals* globals, int32_t height, int32_t width);
