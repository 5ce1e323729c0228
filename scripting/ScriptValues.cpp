#include "scripting/ScriptValues.h"

#include <cmath>

bool ScriptedRangeValue(double recorded, float* value) {
    if (std::isnan(recorded)) {
        return false;
    }
    // Infinities fall on the clamps like any other value out of range.
    if (recorded < smallestRangeValue) {
        recorded = smallestRangeValue;
    } else if (recorded > largestRangeValue) {
        recorded = largestRangeValue;
    }
    *value = static_cast<float>(recorded);
    return true;
}
