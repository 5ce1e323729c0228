// How many interleaved bytes per pixel the preview works with.
#pragma once

#include <cstdint>

struct HostFilterRecord;

// From the image mode: grey 1, the three-plane modes 3, CMYK 4; any other mode the image's
// planes, or the layer's colour planes when the layer has fewer.
int16_t PreviewPlaneCount(const HostFilterRecord* record);
