#include "host/core/ProcessorTime.h"

#include <windows.h>

#include <cstdint>

namespace veltane::host {

namespace {

double Seconds(const FILETIME& time) {
    const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                           static_cast<uint64_t>(time.dwLowDateTime);
    return static_cast<double>(ticks) * 1e-7; // 100 ns units
}

} // namespace

double ProcessorSecondsOfProcess() {
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        return 0.0;
    }
    return Seconds(kernel) + Seconds(user);
}

} // namespace veltane::host
