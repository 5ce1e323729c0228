/*
 * Chooses the inclusive plane range of a request and derives the delivered pixel size from it.
 */
#include "pixels/PreviewPlaneRanges.h"

bool CarriesLayerPlanes(bool selectionFloating, const LayerPlaneCounts& layer) {
    return !selectionFloating && layer.layerPlanes != 0 &&
           (layer.transparencyPlanes != 0 || layer.layerMasks != 0 ||
            layer.invertedLayerMasks != 0);
}

PlaneRange PreviewPlaneRange(int16_t previewPlanes, bool selectionFloating,
                             const LayerPlaneCounts& layer) {
    if (!CarriesLayerPlanes(selectionFloating, layer)) {
        return PlaneRange{0, int16_t(previewPlanes - 1)};
    }
    // Three layer planes, one transparency plane and one layer mask give 0..4, from which
    // PixelBytesOf returns 5; the last index is inclusive.
    return PlaneRange{0, int16_t(layer.layerPlanes + layer.transparencyPlanes + layer.layerMasks +
                                 layer.invertedLayerMasks - 1)};
}

int16_t PixelBytesOf(PlaneRange range) {
    return int16_t(range.last - range.first + 1);
}
