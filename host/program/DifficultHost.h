// The options that make krfhost a difficult host for a module, to try it against: allocations
// of the utility library that fail, buffers laid out otherwise, requests refused or failed, a
// display call that fails, and the serve log. Each is an observer of the run's session,
// attached while this lives; an option left out attaches nothing and changes nothing.
#pragma once

#include <optional>
#include <string>

#include "host/core/AdvanceStateFailure.h"
#include "host/core/DeliveryShaping.h"
#include "host/core/DisplayFailure.h"
#include "host/core/HostSession.h"
#include "host/core/RequestSizeLimit.h"
#include "host/program/CommandLine.h"
#include "host/program/ServeLog.h"

class DifficultHost {
public:
    // Opens the serve log (throws JobError when it cannot be written) and arms the options.
    DifficultHost(const DifficultHostOptions& options, veltane::host::HostSession& session);
    // Detaches the observers and lets the utility library allocate again.
    ~DifficultHost();
    DifficultHost(const DifficultHost&) = delete;
    DifficultHost& operator=(const DifficultHost&) = delete;

    // What a failed step's result was, with what the options did to bring it about.
    std::string DescribeFailure(int16_t result) const;

    // Closes the serve log; throws JobError with its first failure, if any.
    void Finish();

private:
    const DifficultHostOptions& options_;
    veltane::host::HostSession& session_;
    int32_t attemptsBefore_ = 0;
    int32_t failuresBefore_ = 0;
    std::optional<veltane::host::AdvanceStateFailure> advanceStateFailure_;
    std::optional<veltane::host::RequestSizeLimit> sizeLimit_;
    std::optional<veltane::host::DeliveryShaping> shaping_;
    std::optional<veltane::host::DisplayFailure> displayFailure_;
    std::optional<ServeLog> serveLog_;
};
