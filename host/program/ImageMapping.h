// How the host describes an image file to a filter module: grey files are image mode 1 with one
// colour plane, colour files mode 3 with three; an alpha channel is the layer's transparency and
// never a colour plane, so a filter run cannot change it. The file's interleaved pixels (colour,
// then alpha) are already what the host delivers: colour planes first, transparency after them.
#pragma once

#include <cstdint>

#include "host/core/HostImage.h"

constexpr int16_t imageModeGrey = 1;
constexpr int16_t imageModeRgb = 3;

struct ImageDescription {
    int16_t imageMode = 0;
    int16_t planeCount = 0;       // colour planes, the first of each pixel's bytes
    bool hasTransparency = false; // one more byte per pixel: the file's alpha
};

// The description of a file's image (1 to 4 channels); throws JobError for other channel counts.
ImageDescription DescribeImage(const veltane::host::Image8& image);

// Puts the input's transparency back into the output of a run, byte for byte: whatever the
// module wrote, a run changes colour planes only. Does nothing for an image without alpha.
void KeepInputTransparency(const ImageDescription& description, const veltane::host::Image8& input,
                           veltane::host::Image8& output);
