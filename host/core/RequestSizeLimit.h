// A session observer that plays a host short of memory: any single request whose rectangles
// need more than a number of bytes (source, destination and mask together, as packed rows of
// their planes) is answered with out of memory and gets nothing delivered.
#pragma once

#include <cstdint>
#include <optional>

#include "host/core/SessionObserver.h"

namespace veltane::host {

// A refused request: where it came from, its number (RegionRequest::number) and the bytes it
// needed.
struct RefusedRequest {
    RequestOrigin origin = RequestOrigin::AdvanceStateCallback;
    int32_t number = 0;
    int64_t bytes = 0;
};

class RequestSizeLimit final : public SessionObserver {
public:
    explicit RequestSizeLimit(int64_t largestBytes) : largestBytes_(largestBytes) {}

    std::optional<int16_t> AnswerRequest(const RegionRequest& request) override;

    // The first request refused, if any.
    const std::optional<RefusedRequest>& FirstRefused() const { return firstRefused_; }

    // The bytes a request's rectangles need.
    static int64_t BytesOf(const RegionRequest& request);

private:
    int64_t largestBytes_;
    std::optional<RefusedRequest> firstRefused_;
};

} // namespace veltane::host
