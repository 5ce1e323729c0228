// Which call into a filter module is under way, so that a fault inside it can be reported by the
// module's entry name and the step it was running.
#pragma once

#include <cstdint>

namespace veltane::host {

struct ActiveModuleCall {
    const char* entryName = nullptr; // as the property list names it
    int16_t selector = 0;
};

// The innermost call under way, or null outside every module call.
const ActiveModuleCall* CurrentModuleCall();

// "Continue" for selector 4; "selector N" for one the host does not know.
const char* StepNameOfSelector(int16_t selector);

// Marks a call as under way for its lifetime; calls may nest (a module calling back into a
// host that calls a module again).
class ModuleCallScope {
public:
    ModuleCallScope(const char* entryName, int16_t selector);
    ~ModuleCallScope();
    ModuleCallScope(const ModuleCallScope&) = delete;
    ModuleCallScope& operator=(const ModuleCallScope&) = delete;

private:
    ActiveModuleCall call_;
    const ActiveModuleCall* outer_;
};

} // namespace veltane::host
