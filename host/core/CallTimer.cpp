/*
 * Times module calls with a stack of open calls: CallStarts pushes the starting readings,
 * CallEnded pops the innermost call and stores the differences. Serving time gathers in one
 * running total, and a call's share is what that total grew by while the call was open.
 */
#include "host/core/CallTimer.h"

#include "host/core/ProcessorTime.h"

namespace veltane::host {

namespace {

double SecondsBetween(std::chrono::steady_clock::time_point start,
                      std::chrono::steady_clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

void CallTimer::CallStarts(int16_t selector) {
    openCalls_.push_back(OpenCall{selector, {}, times_.serving, ProcessorSecondsOfProcess()});
    // The clock is read last here and first in CallEnded, which keeps the bookkeeping out of the
    // measured time.
    openCalls_.back().start = Clock::now();
}

void CallTimer::CallEnded(const ModuleCall&) {
    const Clock::time_point end = Clock::now();
    const double processor = ProcessorSecondsOfProcess();
    if (openCalls_.empty()) {
        return; // attached while the call was under way
    }
    const OpenCall call = openCalls_.back();
    openCalls_.pop_back();
    times_.calls.push_back(CallTime{call.selector, SecondsBetween(call.start, end),
                                    times_.serving - call.servedBefore,
                                    processor - call.processorBefore});
}

void CallTimer::ServingStarts() {
    servingStart_ = Clock::now();
}

void CallTimer::ServingEnded() {
    times_.serving += SecondsBetween(servingStart_, Clock::now());
}

} // namespace veltane::host
