// The calls that pass between a host session and its module, as the session's observers see
// them: the module's region requests with the host's answer, its progress reports, property sets
// and display calls, and the host's calls into the module.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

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
    // The module's advance-state calls of the session counted from 1, whatever their
    // rectangles; 0 for the host's own deliveries after the start and continue calls.
    int32_t number = 0;
    int16_t result = 0;
};

// How the host lays out the buffers it delivers for a request: rows `rowPadding` bytes longer
// than their pixels and, when `misalignment` is set, each buffer's first pixel that many bytes
// past a 64-byte boundary. The default is packed rows wherever the allocator puts them.
struct DeliveryShape {
    int32_t rowPadding = 0;                // 0 to 4096
    std::optional<int32_t> misalignment{}; // 0 to 63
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
