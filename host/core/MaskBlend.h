// Mixing filtered and unfiltered bytes through a selection mask byte, rounded exactly as the
// module's preview does it: each part is the nearest integer, and the sum never exceeds 255.
#pragma once

#include <cstdint>

namespace veltane::host {

// unfiltered: the source byte; filtered: the module's byte; mask: 0 keeps the source, 255 takes
// the filtered byte.
constexpr uint8_t BlendThroughMask(uint8_t unfiltered, uint8_t filtered, uint8_t mask) {
    const uint32_t kept = ((255u - mask) * unfiltered * 65793u + 8388608u) >> 24;
    const uint32_t taken = (uint32_t(mask) * filtered * 65793u + 8388608u) >> 24;
    return static_cast<uint8_t>(kept + taken);
}

} // namespace veltane::host
