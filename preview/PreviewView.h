// The preview's view in the image, kept in the preview state: centring, its size in preview
// pixels and the zoom limits of the image.
#pragma once

#include <cstdint>

#include "pixels/PreviewGeometry.h"

// Sets viewRect: extent width x height centred on (centreX, centreY), inside the image and
// trimmed to the current reduction.
void CentreView(int32_t centreX, int32_t centreY, int32_t width, int32_t height);

// Sets viewPixelWidth and viewPixelHeight, and viewRowBytes after keeping its old value in
// previousRowBytes.
void ComputeViewPixels(ViewScaling scaling);

// Sets maxMagnification and maxReduction for the image and the preview area.
void ComputeZoomLimits();
