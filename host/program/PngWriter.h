// PNG files written at the speed of the fastest common writers: every row with the Sub filter,
// compressed by zlib at its fastest level in runs, strips of rows at the same time.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/HostImage.h"

// The whole file: signature, header, image data and end, 8 bits per sample; one to four
// channels are grey, grey with alpha, RGB and RGBA.
std::vector<uint8_t> EncodePng(const veltane::host::Image8& image);
