// The engine's parameter codes and the result codes it returns: the shared vocabulary's.
#pragma once

#include <cstdint>

#include "contract/Vocabulary.h"

constexpr int16_t engineNoError = noError;
constexpr int16_t engineMemoryError = outOfMemoryError;
// The seam's shouldStop said so: the run was given up part way.
constexpr int16_t engineStopped = userCancelledError;
