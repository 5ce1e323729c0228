// Which planes a preview request asks for: the colour planes, and a layer's own planes after
// them (transparency, layer masks, inverted layer masks) when the layer carries any.
#pragma once

#include <cstdint>

struct LayerPlaneCounts {
    int16_t layerPlanes;
    int16_t transparencyPlanes;
    int16_t layerMasks;
    int16_t invertedLayerMasks;
};

struct PlaneRange {
    int16_t first;
    int16_t last;

    bool operator==(const PlaneRange&) const = default;
};

// A floating selection, or a layer without planes of its own, brings colour planes only.
bool CarriesLayerPlanes(bool selectionFloating, const LayerPlaneCounts& layer);

// Planes 0 to previewPlanes - 1, or every plane of the layer in order; 16-bit arithmetic.
PlaneRange PreviewPlaneRange(int16_t previewPlanes, bool selectionFloating,
                             const LayerPlaneCounts& layer);

// Bytes of a delivered pixel of the range.
int16_t PixelBytesOf(PlaneRange range);
