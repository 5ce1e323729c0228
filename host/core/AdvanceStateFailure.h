// A session observer that makes one of the module's advance-state calls fail: the nth call
// from when it was armed answers with the chosen code and gets nothing delivered. The way to
// see how a module takes a host that cannot serve it.
#pragma once

#include <cstdint>
#include <optional>

#include "host/core/SessionObserver.h"

namespace veltane::host {

class AdvanceStateFailure final : public SessionObserver {
public:
    // The nth advance-state call from now (1: the next one) answers `code`, once. Arming again
    // replaces the earlier switch; 0 or less switches it off.
    void Arm(int32_t nth, int16_t code);

    std::optional<int16_t> AnswerRequest(const RegionRequest& request) override;

    // The request the switch answered (its RegionRequest::number), once it has.
    std::optional<int32_t> FailedRequest() const { return failedRequest_; }

private:
    int32_t callsUntilFailure_ = 0;
    int16_t code_ = 0;
    std::optional<int32_t> failedRequest_;
};

} // namespace veltane::host
