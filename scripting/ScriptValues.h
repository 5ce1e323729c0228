// Conversions between descriptor values and the module's parameters.
#pragma once

#include <cstdint>

// Radius and Threshold as recorded: a finite value clamped to 0.1 .. 100.0, then narrowed.
// False for NaN, which carries no value to keep.
bool ScriptedRangeValue(double recorded, float* value);

// Unknown codes fall back to Low and Normal.
int16_t QualityFromCode(uint32_t code);
int16_t ModeFromCode(uint32_t code);

// Values other than Medium / High and Edge Only / Overlay Edge are written as Low and Normal.
uint32_t CodeFromQuality(int16_t quality);
uint32_t CodeFromMode(int16_t mode);
