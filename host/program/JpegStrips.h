// JPEG files decoded in strips of rows at the same time: the baseline format's restart intervals
// let each strip of whole block rows be decoded on its own, as the host's writer makes them, and
// a file without them is recoded with them first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/core/HostImage.h"
#include "host/program/JpegScans.h"

// The pixels of a baseline JPEG whose restart intervals each hold whole rows of blocks, every
// interval present and the scan closed by the end marker, decoded strip by strip at the same time;
// or of one without restart intervals whose rows the scan walk found (`rows`), recoded into
// intervals of a row. With `rows`, whose walk may still go on, each strip is decoded once the walk
// has passed its rows, and the image given only if the walk passes. Null for every other file,
// and whenever a strip fails: the caller decodes the file whole then, which gives the reason of a
// fault.
std::optional<veltane::host::Image8> DecodeJpegInStrips(std::span<const uint8_t> bytes,
                                                        const JpegRowStarts* rows = nullptr);
