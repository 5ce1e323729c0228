/*
 * Filters and empties the logs that the observer callbacks append to; the filtered requests are
 * copies, so they outlast a later Clear.
 */
#include "host/core/CallRecorder.h"

namespace veltane::host {

std::vector<RegionRequest> CallRecorder::AdvanceStateRequests() const {
    std::vector<RegionRequest> requests;
    for (const RegionRequest& request : deliveries_) {
        if (request.origin == RequestOrigin::AdvanceStateCallback) {
            requests.push_back(request);
        }
    }
    return requests;
}

void CallRecorder::Clear() {
    deliveries_.clear();
    progressCalls_.clear();
    propertyCalls_.clear();
    displayCalls_.clear();
    moduleCalls_.clear();
}

} // namespace veltane::host
