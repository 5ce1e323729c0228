#include "scripting/ScriptValues.h"

#include <cmath>

#include "engine/SmoothTypes.h"
#include "scripting/DescriptorKeys.h"

namespace {

constexpr double smallestRangeValue = 0.1;
constexpr double largestRangeValue = 100.0;

} // namespace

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

int16_t QualityFromCode(uint32_t code) {
    switch (code) {
    case qualityMediumCode:
        return smoothQualityMedium;
    case qualityHighCode:
        return smoothQualityHigh;
    default:
        return smoothQualityLow;
    }
}

int16_t ModeFromCode(uint32_t code) {
    switch (code) {
    case modeEdgeOnlyCode:
        return smoothModeEdgeOnly;
    case modeOverlayEdgeCode:
        return smoothModeOverlayEdge;
    default:
        return smoothModeNormal;
    }
}

uint32_t CodeFromQuality(int16_t quality) {
    switch (quality) {
    case smoothQualityMedium:
        return qualityMediumCode;
    case smoothQualityHigh:
        return qualityHighCode;
    default:
        return qualityLowCode;
    }
}

uint32_t CodeFromMode(int16_t mode) {
    switch (mode) {
    case smoothModeEdgeOnly:
        return modeEdgeOnlyCode;
    case smoothModeOverlayEdge:
        return modeOverlayEdgeCode;
    default:
        return modeNormalCode;
    }
}
