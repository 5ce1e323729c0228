// The module's scripting writer, called back by UtilWriteDescriptors.
#pragma once

#include <cstdint>

#include "contract/HostDescriptors.h"

// Records the parameter block's four values, Radius, Threshold, Quality, Mode in that order;
// the error slot keeps the result of the last write. Non-zero when that result is 0.
uint8_t HOST_CALL WriteScriptParams(void* runRecord, HostDescriptorParams* params,
                                    HostDescriptorToken* token, int16_t* error);
