// Result codes the reference host itself answers with (16-bit, as the module expects).
#pragma once

#include <cstdint>

#include "contract/Vocabulary.h"

namespace veltane::host {

// An advance-state request the host cannot serve: planes outside the image, a reversed
// rectangle, a sample step of 0 or less, an unknown padding code for pixels outside the image,
// or a call outside any session call.
constexpr int16_t hostBadRequestError = -50;
// The delivery buffers could not be had.
constexpr int16_t hostOutOfMemoryError = outOfMemoryError;
// Descriptor reading: a value read with the wrong type, or read before any key.
constexpr int16_t descriptorWrongTypeError = -1703;
constexpr int16_t descriptorNoCurrentKeyError = -1701;

} // namespace veltane::host
