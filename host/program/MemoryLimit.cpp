/*
 * Turns the machine's memory figures into a byte limit that fits a signed 32-bit number; one
 * function only calculates, the other asks the system for the figures and passes zeros when that
 * fails.
 */
#include "host/program/MemoryLimit.h"

#include <algorithm>

#include <windows.h>

namespace {

constexpr uint64_t oneGiB = uint64_t(1) << 30;
constexpr uint64_t fallbackBytes = uint64_t(256) << 20;

} // namespace

int32_t DefaultMemoryLimit(uint64_t physicalBytes, uint64_t freeAddressSpaceBytes) {
    uint64_t limit = physicalBytes == 0 ? fallbackBytes : physicalBytes / 4;
    if (freeAddressSpaceBytes != 0) {
        limit = std::min(limit, freeAddressSpaceBytes / 2);
    }
    // With 8 GiB of physical memory and 1.5 GiB of free address space, the quarter of 2 GiB is cut
    // to 768 MiB.
    return static_cast<int32_t>(std::clamp<uint64_t>(limit, 1, oneGiB));
}

int32_t MachineMemoryLimit() {
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return DefaultMemoryLimit(0, 0);
    }
    return DefaultMemoryLimit(status.ullTotalPhys, status.ullAvailVirtual);
}
