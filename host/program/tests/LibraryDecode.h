// The image library's own reading of an encoded image, whole: what the host's faster paths must
// match byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/HostImage.h"

// The pixels as the library decodes them; a test failure (and an empty image) where it cannot.
veltane::host::Image8 LibraryDecode(const std::vector<uint8_t>& bytes);
