// The calls that pass between a host session and its module, as the session's observers see
// them: the module's region requests with the host's answer, its progress reports, property sets
// and display calls, and the host's calls into the module.
#pragma once

#include <chrono>
#include <cstdint>

#include "contract/HostRecord.h"

namespace veltane::host {

enum class RequestOrigin {
    AdvanceStateCallback, // the module called advanceStateProc
    AfterStart,           // the host's own delivery after the start call
    AfterContinue,        // the host's own delivery after a continue call that asked for more
};

// A snapshot of the request fields at one delivery, and the host's answer.
struct RegionRequest {
    RequestOrigin origin = RequestOrigin::AdvanceStateCallback;
    HostRect sourceRect{};
    int16_t sourceFirstPlane = 0;
    int16_t sourceLastPlane = 0;
    HostRect destRect{};
    int16_t destFirstPlane = 0;
    int16_t destLastPlane = 0;
    bool maskRequested = false; // hasMask was set, so maskRect counted
    HostRect maskRect{};
    int16_t sourcePadding = 0;
    int16_t destPadding = 0;
    int16_t maskPadding = 0;
    int32_t sourceSampleStep = 0;
    int32_t maskSampleStep = 0;
    int32_t sourceRowStride = 0; // as the module left it before the request
    int16_t result = 0;
};

struct ProgressCall {
    int32_t done = 0;
    int32_t total = 0;
    bool operator==(const ProgressCall&) const = default;
};

struct PropertyCall {
    uint32_t signature = 0;
    uint32_t key = 0;
    int32_t index = 0;
    int32_t value = 0;
    void* extra = nullptr;
    bool operator==(const PropertyCall&) const = default;
};

struct DisplayCall {
    const DisplayPixelMap* pixelMap = nullptr;
    const void* sourceRect = nullptr;
    int32_t destRow = 0;
    int32_t destColumn = 0;
    void* deviceContext = nullptr;
    std::chrono::steady_clock::time_point time{}; // when the call arrived
};

struct ModuleCall {
    int16_t selector = 0;
    int16_t result = 0;
};

} // namespace veltane::host
