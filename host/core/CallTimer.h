// A session observer that measures where a session's time went, in seconds of the steady clock:
// each module call with the part of it the host spent serving and committing regions for the
// module's requests, and all of the host's serving and committing (inside the calls or after
// them). Each call also gets the processor seconds the whole process used during it, the
// module's threads included.
#pragma once

#include <chrono>
#include <vector>

#include "host/core/SessionObserver.h"

namespace veltane::host {

struct CallTime {
    int16_t selector = 0;
    double seconds = 0.0;
    double serving = 0.0;
    double processor = 0.0;
};
struct SessionTimes {
    std::vector<CallTime> calls;
    double serving = 0.0;
};

class CallTimer final : public SessionObserver {
public:
    const SessionTimes& Times() const { return times_; }

    void CallStarts(int16_t selector) override;
    void CallEnded(const ModuleCall& call) override;
    void ServingStarts() override;
    void ServingEnded() override;

private:
    using Clock = std::chrono::steady_clock;

    // The calls under way, innermost last: a test may drive a call from inside another's
    // callback.
    struct OpenCall {
        int16_t selector = 0;
        Clock::time_point start{};
        double servedBefore = 0.0;
        double processorBefore = 0.0;
    };

    SessionTimes times_;
    std::vector<OpenCall> openCalls_;
    Clock::time_point servingStart_{};
};

} // namespace veltane::host
