/*
 * Counts down matching requests and answers the one that reaches zero with the armed code.
 */
#include "host/core/AdvanceStateFailure.h"

namespace veltane::host {

void AdvanceStateFailure::Arm(int32_t nth, int16_t code) {
    callsUntilFailure_ = nth > 0 ? nth : 0;
    code_ = code;
    failedRequest_.reset();
}

std::optional<int16_t> AdvanceStateFailure::AnswerRequest(const RegionRequest& request) {
    // The origin is tested first, so other requests leave the count alone; armed with 2, the first
    // call leaves 1 and passes, the second fails.
    if (request.origin != RequestOrigin::AdvanceStateCallback || callsUntilFailure_ <= 0 ||
        --callsUntilFailure_ > 0) {
        return std::nullopt;
    }
    failedRequest_ = request.number;
    return code_;
}

} // namespace veltane::host
