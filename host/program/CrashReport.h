// The last word on a fault nobody handled: instead of Wine's debugger and its crash dialog,
// which wait for a person on a display nobody may see, the program says what crashed and where
// and ends with exit status 1. Outputs still pending delete themselves as the process ends.
#pragma once

// Installs the report for every thread of the process.
void InstallCrashReport();
