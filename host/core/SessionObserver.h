// What a host session tells the parts that watch a run, and what they may answer: the
// production host does its work alone, and the desktop window, the batch program's progress bar,
// timing and display dump, the tests' call log and their failure switches each attach as an
// observer of their own. Observers are called in the order they were attached, on the thread
// that calls the module, and must not attach or detach others from inside a call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "host/core/SessionCalls.h"

namespace veltane::host {

// The buffers the host delivered for one request, as the module receives them (each span from
// the first pixel to the end of the last row's pixels, rows the row bytes apart); valid until
// the next request or the end of the module call.
struct ServedRegions {
    std::span<const uint8_t> source;
    std::span<const uint8_t> dest;
    std::span<const uint8_t> mask; // empty unless the record's hasMask is set
    int32_t sourceRowBytes = 0;
    int32_t destRowBytes = 0;
    int32_t maskRowBytes = 0;
};

class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    // A module call begins, and it has returned (before the host commits its last destination).
    virtual void CallStarts(int16_t /*selector*/) {}
    virtual void CallEnded(const ModuleCall& /*call*/) {}

    // The host begins and ends serving a request or committing a destination, inside a module
    // call or between calls.
    virtual void ServingStarts() {}
    virtual void ServingEnded() {}

    // Asked before the host serves a request (the module's own and the host's deliveries after
    // the start and continue calls): a code other than none is the answer the module gets, and
    // nothing is delivered. The first observer that answers decides.
    virtual std::optional<int16_t> AnswerRequest(const RegionRequest& /*request*/) {
        return std::nullopt;
    }
    // Asked, in turn, for each request the host goes on to serve: how to lay out the buffers it
    // delivers. Each observer may change what the ones before it chose.
    virtual void ShapeDelivery(const RegionRequest& /*request*/, DeliveryShape& /*shape*/) {}
    // Every request with the host's result; `served` holds the delivered buffers when the
    // result is 0 and is null otherwise.
    virtual void RequestServed(const RegionRequest& /*request*/, const ServedRegions* /*served*/) {}

    virtual void ProgressReported(const ProgressCall& /*call*/) {}

    // Polled at each of the module's advance-state calls (one that any observer answers with
    // yes gets userCancelledError, and nothing is delivered) and after each progress report,
    // where the answer only lets an observer that pumps its window notice the user's request.
    virtual bool CancelRequested() { return false; }

    virtual void PropertySet(const PropertyCall& /*call*/) {}

    // Inside each display call, after the host painted it, while the pixel map is still valid;
    // the first answer other than 0 is the callback's.
    virtual int16_t Displayed(const DisplayCall& /*call*/) { return 0; }
};

// An observer that only watches the display calls, with a function.
class DisplayWatch final : public SessionObserver {
public:
    explicit DisplayWatch(std::function<int16_t(const DisplayCall&)> watch)
        : watch_(std::move(watch)) {}
    int16_t Displayed(const DisplayCall& call) override { return watch_(call); }

private:
    std::function<int16_t(const DisplayCall&)> watch_;
};

} // namespace veltane::host
