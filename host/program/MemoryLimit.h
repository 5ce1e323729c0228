// The memory the host offers a filter module when the user names none.
#pragma once

#include <cstdint>

// A quarter of physical memory, no more than half of the address space the process has left,
// at most 1 GiB so that the signed 32-bit limit never wraps; 256 MiB when nothing is known.
int32_t DefaultMemoryLimit(uint64_t physicalBytes, uint64_t freeAddressSpaceBytes);

// The default for this machine and process.
int32_t MachineMemoryLimit();
