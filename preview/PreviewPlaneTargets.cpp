/*
 * Pairs the preview's layer plane buffers with the byte each takes from a delivered pixel, so that
 * a copy can split interleaved pixels into planes. Source fetches and filtered results share one
 * builder but pass different layer counts and a different number of leading colour planes. Planes
 * that are absent or marked unavailable are left out of the list.
 */
#include "preview/PreviewPlaneTargets.h"

#include <algorithm>

#include "contract/HostRecord.h"
#include "pixels/PreviewPlaneRanges.h"
#include "state/PreviewState.h"

namespace {

void Add(PlaneTargetList& list, uint8_t* buffer, int32_t offset, int32_t pixelBytes) {
    // An offset outside the pixel is dropped: 5-byte pixels have bytes 0 to 4, so a plane at 5 is
    // not listed.
    if (buffer != nullptr && offset >= 0 && offset < pixelBytes && list.count < mostPlaneTargets) {
        list.targets[list.count++] = PreviewPlaneTarget{buffer, offset};
    }
}

void AddArray(PlaneTargetList& list, uint8_t** planes, bool ok, int32_t count, int16_t entries,
              int32_t firstOffset, int32_t pixelBytes) {
    if (planes == nullptr || !ok) {
        return;
    }
    // The count may come from the destination's layer while the array was sized from the source's,
    // so the smaller bounds the loop.
    for (int32_t i = 0; i < std::min<int32_t>(count, entries); ++i) {
        Add(list, planes[i], firstOffset + i, pixelBytes);
    }
}

// The layer's planes in a delivered pixel: transparency, masks, inverted masks after the
// colour planes.
PlaneTargetList TargetsFor(int32_t colourPlanes, const LayerPlaneCounts& layer,
                           int32_t pixelBytes) {
    const PreviewState& state = previewState;
    PlaneTargetList list{};
    if (layer.transparencyPlanes != 0 && state.transparencyOk) {
        Add(list, state.transparencyBuffer, colourPlanes, pixelBytes);
    }
    // Offsets follow the counts, not what was listed: with 3 colour planes and 1 transparency
    // plane, masks start at byte 4 even when the transparency buffer is missing.
    const int32_t masks = colourPlanes + layer.transparencyPlanes;
    AddArray(list, state.layerMaskBuffers, state.layerMasksOk, layer.layerMasks,
             state.layerMaskBufferCount, masks, pixelBytes);
    AddArray(list, state.invertedMaskBuffers, state.invertedMasksOk, layer.invertedLayerMasks,
             state.invertedMaskBufferCount, masks + layer.layerMasks, pixelBytes);
    return list;
}

} // namespace

PlaneTargetList SourcePlaneTargets(const HostFilterRecord* record, int32_t pixelBytes) {
    const LayerPlaneCounts layer{record->layerPlaneCount, record->transparencyPlaneCount,
                                 record->layerMaskCount, record->invertedLayerMaskCount};
    if (!CarriesLayerPlanes(record->selectionFloating != 0, layer)) {
        return PlaneTargetList{};
    }
    return TargetsFor(previewState.previewPlanes, layer, pixelBytes);
}

PlaneTargetList ResultPlaneTargets(const HostFilterRecord* record, int32_t pixelBytes) {
    const LayerPlaneCounts layer{record->destLayerPlaneCount, record->destTransparencyPlaneCount,
                                 record->destLayerMaskCount, record->destInvertedLayerMaskCount};
    if (!CarriesLayerPlanes(record->selectionFloating != 0, layer)) {
        return PlaneTargetList{};
    }
    return TargetsFor(layer.layerPlanes, layer, pixelBytes);
}

PreviewBuffers PreviewBuffersWith(const PlaneTargetList& planes) {
    const PreviewState& state = previewState;
    // The result refers to the list's own array, so the list must outlive it.
    return PreviewBuffers{state.imageBuffer, state.viewRowBytes, state.previewPlanes,
                          planes.targets,    planes.count,       state.viewPixelWidth};
}
