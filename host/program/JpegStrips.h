// JPEG files coded in strips of rows at the same time: the baseline format's restart intervals
// let each strip of whole block rows be coded on its own, so the writer gives every strip to a
// processor and the reader does the same for files so made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/core/HostImage.h"

// The whole file at the given quality (1 to 100), alpha dropped: with one restart interval per
// strip, each strip coded by the image library alone. Empty when the library fails.
std::vector<uint8_t> EncodeJpegInStrips(const veltane::host::Image8& image, int quality);

// The pixels of a baseline JPEG whose restart intervals each hold whole rows of blocks, every
// interval present and the scan closed by the end marker, decoded strip by strip at the same time.
// Null for every other file, and whenever a strip fails: the caller decodes the file whole then,
// which gives the reason of a fault.
std::optional<veltane::host::Image8> DecodeJpegInStrips(std::span<const uint8_t> bytes);
