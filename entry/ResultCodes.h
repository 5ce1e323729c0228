// Result codes the module hands back to the host, as signed 16-bit values.
#pragma once

#include <cstdint>

constexpr int16_t noError = 0;
constexpr int16_t outOfMemoryError = -108;
constexpr int16_t userCancelledError = -128;
constexpr int16_t dialogNotShownError = -1;
constexpr int16_t previewClassRefusedError = 1;
constexpr int16_t unknownSelectorError = -30100;
constexpr int16_t missingHostFacilityError = -30900;
