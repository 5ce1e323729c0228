/*
 * Counts down display calls and lets the one that reaches zero answer the armed code.
 */
#include "host/core/DisplayFailure.h"

namespace veltane::host {

void DisplayFailure::Arm(int32_t nth, int16_t code) {
    callsUntilFailure_ = nth > 0 ? nth : 0;
    code_ = code;
    fired_ = false;
}

int16_t DisplayFailure::Displayed(const DisplayCall& /*call*/) {
    // Once the count is 0 the first test stops it, so the code is answered a single time.
    if (callsUntilFailure_ <= 0 || --callsUntilFailure_ > 0) {
        return 0;
    }
    fired_ = true;
    return code_;
}

} // namespace veltane::host
