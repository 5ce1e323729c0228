// Host-facing services of our PLUGIN.dll: what a host needs to release the blocks that a module
// obtained from the library (the parameters handle, the run record in the data slot).
#pragma once

#include <cstdint>

#include "contract/HostRecord.h"

extern "C" {

// Releases a handle from NewHandle together with its block. Null and unknown handles are
// ignored (an unknown one is counted, see PluginTestBadReleases).
void HOST_CALL DisposeHandle(Handle handle);

// The size in bytes the handle's block was created with; 0 for null or unknown handles.
int32_t HOST_CALL GetHandleSize(Handle handle);

// Releases a fixed block from NewPtr or AllocPointer (the same as FreePointer). Null and
// unknown pointers are ignored (an unknown one is counted).
void HOST_CALL DisposePtr(void* block);
}
