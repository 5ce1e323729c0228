// Conversions between descriptor values and the module's parameters.
#pragma once

#include <cstdint>

// The enumeration codes and their values.
#include "contract/Vocabulary.h"

// Radius and Threshold as recorded: a finite value clamped to 0.1 .. 100.0, then narrowed.
// False for NaN, which carries no value to keep.
bool ScriptedRangeValue(double recorded, float* value);
