/*
 * Turns the difficult-host options into session observers and, when a step fails, explains which
 * of them had a part in it. The constructor builds and attaches an observer for each option given,
 * and the destructor takes them off again; failing allocations go through the utility library's
 * own switch instead. DescribeFailure reads back what the observers recorded, so it has to be
 * called while the object lives. The options and the session are held by reference and must
 * outlive it.
 */
#include "host/program/DifficultHost.h"

#include "contract/Vocabulary.h"
#include "host/program/ResultNames.h"
#include "host/program/TextEncoding.h"
#include "hostlib/PluginTestControl.h"

namespace {

// What a display call that --fail-display names answers.
constexpr int16_t failedDisplayCode = -1;

// The number is used for advance-state requests alone, as in "advance-state request 3"; the other
// deliveries are named by their origin.
std::string RequestName(veltane::host::RequestOrigin origin, int32_t number) {
    switch (origin) {
    case veltane::host::RequestOrigin::AfterStart:
        return "its own delivery after the start call";
    case veltane::host::RequestOrigin::AfterContinue:
        return "its own delivery after a continue call";
    case veltane::host::RequestOrigin::AdvanceStateCallback:
        break;
    }
    return "advance-state request " + std::to_string(number);
}

} // namespace

DifficultHost::DifficultHost(const DifficultHostOptions& options,
                             veltane::host::HostSession& session)
    : options_(options), session_(session) {
    // Opened before anything is attached: the log's constructor can throw, and the destructor does
    // not run for an object whose constructor threw, so an observer attached earlier would stay in
    // the session after its storage was gone.
    if (options.serveLog) {
        serveLog_.emplace(PathFromUtf8(*options.serveLog), *options.serveLog);
    }
    // The failure switch is asked first, so that it counts every request of the module.
    if (options.failAdvanceState) {
        advanceStateFailure_.emplace();
        advanceStateFailure_->Arm(options.failAdvanceState->request,
                                  options.failAdvanceState->code);
        session.Attach(*advanceStateFailure_);
    }
    if (options.maxRequest) {
        sizeLimit_.emplace(*options.maxRequest);
        session.Attach(*sizeLimit_);
    }
    // Either option brings in the shaping. A missing padding becomes 0, while a missing
    // misalignment is passed on as absent, distinct from a given 0.
    if (options.rowPadding || options.misalign) {
        veltane::host::DeliveryShape shape;
        shape.rowPadding = options.rowPadding.value_or(0);
        shape.misalignment = options.misalign;
        shaping_.emplace(shape);
        session.Attach(*shaping_);
    }
    if (options.failDisplay) {
        displayFailure_.emplace();
        displayFailure_->Arm(*options.failDisplay, failedDisplayCode);
        session.Attach(*displayFailure_);
    }
    // Last, so that the log shows what the module got.
    if (serveLog_) {
        session.Attach(*serveLog_);
    }
    if (options.failAllocationsAfter) {
        // A baseline taken before the limit is armed: DescribeFailure subtracts it to report only
        // the allocations made since.
        PluginTestAllocationCounts(&attemptsBefore_, &failuresBefore_);
        PluginTestFailAllocationsAfter(*options.failAllocationsAfter);
    }
}

DifficultHost::~DifficultHost() {
    if (options_.failAllocationsAfter) {
        PluginTestFailAllocationsAfter(-1);
    }
    // Last attached, first detached. The members are still alive in the destructor's body, so the
    // session lets go of each observer before it is destroyed.
    for (veltane::host::SessionObserver* observer :
         {static_cast<veltane::host::SessionObserver*>(serveLog_ ? &*serveLog_ : nullptr),
          static_cast<veltane::host::SessionObserver*>(displayFailure_ ? &*displayFailure_
                                                                       : nullptr),
          static_cast<veltane::host::SessionObserver*>(shaping_ ? &*shaping_ : nullptr),
          static_cast<veltane::host::SessionObserver*>(sizeLimit_ ? &*sizeLimit_ : nullptr),
          static_cast<veltane::host::SessionObserver*>(advanceStateFailure_ ? &*advanceStateFailure_
                                                                            : nullptr)}) {
        if (observer != nullptr) {
            session_.Detach(*observer);
        }
    }
}

std::string DifficultHost::DescribeFailure(int16_t result) const {
    std::string words;
    std::string causes;
    const auto because = [&causes](const std::string& cause) { causes += "; " + cause; };
    const std::optional<int32_t> failed =
        advanceStateFailure_ ? advanceStateFailure_->FailedRequest() : std::nullopt;
    if (failed && result == options_.failAdvanceState->code &&
        (result == dialogNotShownError || result == previewClassRefusedError)) {
        // The host's own answer, not the module's failure that the code names elsewhere.
        words = "error (" + std::to_string(result) + ")";
    } else {
        words = DescribeResult(result);
    }
    // Added even when the result differs from the code, as a module may return another error after
    // a failed request.
    if (failed) {
        because("the host answered " +
                RequestName(veltane::host::RequestOrigin::AdvanceStateCallback, *failed) +
                " with " + std::to_string(options_.failAdvanceState->code) +
                " (--fail-advance-state " + std::to_string(options_.failAdvanceState->request) +
                ")");
    }
    if (sizeLimit_ && sizeLimit_->FirstRefused()) {
        const veltane::host::RefusedRequest& refused = *sizeLimit_->FirstRefused();
        because("the host answered " + RequestName(refused.origin, refused.number) + " with " +
                std::to_string(outOfMemoryError) + ": its rectangles need " +
                std::to_string(refused.bytes) + " bytes, more than --max-request " +
                std::to_string(*options_.maxRequest));
    }
    if (options_.failAllocationsAfter) {
        int32_t attempts = 0;
        int32_t failures = 0;
        PluginTestAllocationCounts(&attempts, &failures);
        // For example, 2 failures in 10 attempts before and 5 in 30 now give "refused 3 of 20
        // allocations"; without a new failure the option goes unmentioned.
        if (failures > failuresBefore_) {
            because("the utility library refused " + std::to_string(failures - failuresBefore_) +
                    " of " + std::to_string(attempts - attemptsBefore_) +
                    " allocations (--fail-allocations-after " +
                    std::to_string(*options_.failAllocationsAfter) + ")");
        }
    }
    if (displayFailure_ && displayFailure_->Fired()) {
        because("display call " + std::to_string(*options_.failDisplay) + " answered " +
                std::to_string(failedDisplayCode) + " (--fail-display " +
                std::to_string(*options_.failDisplay) + ")");
    }
    // Each cause brings its own leading "; ", so the words stand alone when no option took effect.
    return words + causes;
}

void DifficultHost::Finish() {
    if (serveLog_) {
        serveLog_->Finish();
    }
}
