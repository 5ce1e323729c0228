/*
 * Converts between slider positions and parameter values, ten positions to one unit.
 */
#include "ui/PositionValues.h"

#include <cmath>

namespace {

constexpr float positionStep = 0.1f;

} // namespace

float ValueOfPosition(int16_t position) {
    return static_cast<float>(position) * positionStep;
}

int16_t PositionOfValue(float value) {
    // Adding 0.5 before the floor rounds to the nearest: 0.25 becomes 2.5, then 3.0, so position
    // 3.
    const double rounded = std::floor(static_cast<double>(value) * 10.0 + 0.5);
    if (!(rounded > INT16_MIN)) { // also NaN
        return rounded > 0 ? INT16_MAX : INT16_MIN;
    }
    if (rounded > INT16_MAX) {
        return INT16_MAX;
    }
    return static_cast<int16_t>(rounded);
}
