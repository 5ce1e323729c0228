// Slider positions and parameter values: Radius and Threshold move in tenths.
#pragma once

#include <cstdint>

// A slider position as a parameter value: the position in tenths, rounded once to single
// precision.
float ValueOfPosition(int16_t position);
// The nearest position of a value, halves upward; values beyond 16 bits give the nearest end.
int16_t PositionOfValue(float value);
