// A host session with a call log and an advance-state failure switch attached for its whole
// life: what the tests read back of a run, and how they make the host refuse a request.
#pragma once

#include <cstdint>

#include "host/core/AdvanceStateFailure.h"
#include "host/core/CallRecorder.h"
#include "host/core/HostSession.h"

namespace veltane::host {

class RecordedSession : public HostSession {
public:
    explicit RecordedSession(EntryPointProc entry) : HostSession(entry) { AttachObservers(); }
    explicit RecordedSession(const FilterModule& module) : HostSession(module) {
        AttachObservers();
    }

    const CallRecorder& Log() const { return log_; }
    CallRecorder& Log() { return log_; }
    // The nth advance-state call from now (1: the next one) answers `code`, once.
    void FailAdvanceStateCall(int32_t nth, int16_t code) { failure_.Arm(nth, code); }

private:
    void AttachObservers() {
        Attach(failure_);
        Attach(log_);
    }

    AdvanceStateFailure failure_;
    CallRecorder log_;
};

} // namespace veltane::host
