// The last word on a fault nobody handled: instead of Wine's debugger and its crash dialog,
// which wait for a person on a display nobody may see, the program says what crashed and where
// and ends with exit status 1. Outputs still pending delete themselves as the process ends.
#pragma once

// Installs the report for every thread of the process.
void InstallCrashReport();

// Takes the report's place while it is set (null: the report again). It runs on the faulting
// thread, perhaps with little stack left and the heap damaged, is given the reason without the
// program's prefix ("the module crashed: exception C0000005 in ENTRYPOINT during Continue") and
// must end the process.
using CrashHandler = void (*)(const char* reason);
void SetCrashHandler(CrashHandler handler);
