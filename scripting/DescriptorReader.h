// The module's scripting reader, called back by UtilReadDescriptors.
#pragma once

#include <cstdint>

#include "contract/HostDescriptors.h"

// Takes the dialog wish from play-info and the recorded parameters key by key into the working
// values and the parameter block. Non-zero when the error slot holds 0.
uint8_t HOST_CALL ReadScriptParams(void* runRecord, HostDescriptorParams* params,
                                   HostDescriptorToken* token, int16_t* error);
