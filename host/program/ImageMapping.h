// How the host describes an image file to a filter module: grey files are image mode 1 with one
// colour plane, colour files mode 3 with three, and files whose planes are CMYK, Lab, duotone or
// multichannel (a PAM's tuple type, or --planes) the modes of those; an alpha channel is the
// layer's transparency and never a colour plane, so a filter run cannot change it. The file's
// interleaved pixels (colour, then alpha) are already what the host delivers: colour planes
// first, transparency after them.
#pragma once

#include <cstdint>
#include <optional>

#include "host/core/HostImage.h"
#include "host/program/PlaneKinds.h"

struct ImageDescription {
    int16_t imageMode = 0;
    int16_t planeCount = 0;       // colour planes, the first of each pixel's bytes
    bool hasTransparency = false; // one more byte per pixel: the file's alpha
    PlaneKind kind = PlaneKind::grey;
};

// The description of a file's image with its planes taken as `kind`; without one, 1 or 2
// channels are grey, 3 or 4 RGB, each with alpha when even. Throws JobError for a count of
// planes the kind does not have.
ImageDescription DescribeImage(const veltane::host::Image8& image,
                               std::optional<PlaneKind> kind = std::nullopt);

// Puts the input's transparency back into the output of a run, byte for byte: whatever the
// module wrote, a run changes colour planes only. Does nothing for an image without alpha.
void KeepInputTransparency(const ImageDescription& description, const veltane::host::Image8& input,
                           veltane::host::Image8& output);
