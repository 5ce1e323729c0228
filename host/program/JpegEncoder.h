// The host's own baseline JPEG writer: JFIF, the example tables of the JPEG standard (its
// quantisation tables scaled by quality as the common encoders scale them, its Huffman tables as
// they are), colour subsampled 4:2:0, and a restart marker after every row of blocks, so that
// strips of rows are coded on every processor at once and read back the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/HostImage.h"

// Grey (and grey with alpha) as one component, RGB (and RGBA) as YCbCr; alpha is dropped.
// `quality` is 1 to 100.
std::vector<uint8_t> EncodeJpeg(const veltane::host::Image8& image, int quality);
