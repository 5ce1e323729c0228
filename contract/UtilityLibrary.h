// The services of the host's utility library (PLUGIN.dll) that the module imports by name.
#pragma once

#include <cstdint>

#include "contract/HostDescriptors.h"
#include "contract/HostRecord.h"

extern "C" {

void* HOST_CALL NewPtr(int32_t size);
Handle HOST_CALL NewHandle(int32_t size);
void* HOST_CALL AllocPointer(int32_t size);
void HOST_CALL FreePointer(void* block);

// 0 when the dialog layer is ready; every call is matched by one tear-down call.
int16_t HOST_CALL InitializePIExpressDialogs(void* hostServices);
void HOST_CALL DeinitializePIExpressDialogs(void* hostServices);

// The low byte is non-zero when the host can deliver rectangles.
int32_t HOST_CALL WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState);

void HOST_CALL PISetRect(HostRect* rect, int16_t top, int16_t left, int16_t bottom, int16_t right);

// A rising tick counter (60 per second); compare as signed values.
int32_t HOST_CALL TickCount();

// Copies the text after the key's "=" (or a plain stored text whole) into the buffer.
// Non-zero when the string exists.
int32_t HOST_CALL PIZLoadString(void* moduleInstance, uint32_t id, char* buffer,
                                int32_t bufferSize);

// Open the host's descriptor (reader) or a fresh one (writer), run the callback on it with the
// module's run record, close it and leave the result code in *result. Reading without a
// descriptor calls nothing.
void HOST_CALL UtilReadDescriptors(void* runRecord, HostDescriptorParams* params,
                                   void* descriptorSupport, DescriptorCallback reader,
                                   int16_t* result);
void HOST_CALL UtilWriteDescriptors(void* runRecord, HostDescriptorParams* params,
                                    void* descriptorSupport, DescriptorCallback writer,
                                    int16_t* result);
}
