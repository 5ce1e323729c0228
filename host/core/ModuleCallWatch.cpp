#include "host/core/ModuleCallWatch.h"

namespace veltane::host {

namespace {

// Read by the crash report, which may run on any thread while the call's thread is stopped.
const ActiveModuleCall* volatile currentCall = nullptr;

} // namespace

const ActiveModuleCall* CurrentModuleCall() {
    return currentCall;
}

const char* StepNameOfSelector(int16_t selector) {
    switch (selector) {
    case 0:
        return "About";
    case 1:
        return "Parameters";
    case 2:
        return "Prepare";
    case 3:
        return "Start";
    case 4:
        return "Continue";
    case 5:
        return "Finish";
    default:
        return "an unknown step";
    }
}

ModuleCallScope::ModuleCallScope(const char* entryName, int16_t selector)
    : call_{entryName, selector}, outer_(currentCall) {
    currentCall = &call_;
}

ModuleCallScope::~ModuleCallScope() {
    currentCall = outer_;
}

} // namespace veltane::host
