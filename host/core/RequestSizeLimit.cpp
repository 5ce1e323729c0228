/*
 * Adds up what each request's rectangles need and refuses those above the limit, remembering the
 * first refusal.
 */
#include "host/core/RequestSizeLimit.h"

#include "host/core/HostResultCodes.h"
#include "host/core/RegionServing.h"

namespace veltane::host {

// Plane ranges include both ends, and the mask counts as one plane. A 100 x 100 source and
// destination of 3 planes plus a mask need 70000 bytes.
int64_t RequestSizeLimit::BytesOf(const RegionRequest& request) {
    int64_t bytes =
        RegionBytes(request.sourceRect,
                    int32_t(request.sourceLastPlane) - request.sourceFirstPlane + 1) +
        RegionBytes(request.destRect, int32_t(request.destLastPlane) - request.destFirstPlane + 1);
    if (request.maskRequested) {
        bytes += RegionBytes(request.maskRect, 1);
    }
    return bytes;
}

std::optional<int16_t> RequestSizeLimit::AnswerRequest(const RegionRequest& request) {
    const int64_t bytes = BytesOf(request);
    if (bytes <= largestBytes_) {
        return std::nullopt;
    }
    if (!firstRefused_) {
        firstRefused_ = RefusedRequest{request.origin, request.number, bytes};
    }
    return hostOutOfMemoryError;
}

} // namespace veltane::host
