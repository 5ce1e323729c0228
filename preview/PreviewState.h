// The module-wide record of the live preview.
#pragma once

#include <cstdint>

struct PreviewState {
    // Availability: true at load, and once cleared they stay cleared while the module is loaded.
    bool previewEnabled;

    // Status: false at load.
    bool previewMemoryShort; // memory was short for the preview; selects the placeholder text

    // Geometry.
    int16_t previewPlanes; // interleaved bytes per preview pixel
};

extern PreviewState previewState;
