// The processor time the whole process has used so far, in every thread and in the kernel on its
// behalf: what a run of the module's threads costs the machine, beside the time it takes.
#pragma once

namespace veltane::host {

double ProcessorSecondsOfProcess();

} // namespace veltane::host
