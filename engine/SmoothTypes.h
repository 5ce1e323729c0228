// The engine's parameter codes and the result codes it returns.
#pragma once

#include <cstdint>

// Sweeps per pass.
enum SmoothQuality : int16_t {
    smoothQualityLow = 5,
    smoothQualityMedium = 15,
    smoothQualityHigh = 40,
};

enum SmoothMode : int16_t {
    smoothModeNormal = 0,
    smoothModeEdgeOnly = 1,
    smoothModeOverlayEdge = 2,
};

constexpr int16_t engineNoError = 0;
constexpr int16_t engineMemoryError = -108;
