// Where the time of one smooth command went, for --times: reading the inputs, loading the module,
// each module call and the host's serving and committing inside it, the module's own share
// (the engine, in the continue calls), writing the outputs, and the whole command.
#pragma once

#include <chrono>
#include <string>

#include "host/core/CallTimer.h"

struct RunTimes {
    double read = 0.0;
    double load = 0.0;
    veltane::host::SessionTimes session;
    double write = 0.0;
    double total = 0.0;
};

// Seconds since `start` on the steady clock.
double SecondsSince(std::chrono::steady_clock::time_point start);

// The times as a JSON object: "format": "krfhost times", then seconds for "read", "load",
// "calls" (selector name, "seconds", "serving", "processor"), "module" (what the module spent in
// its calls beyond the host's serving), "processor" (processor seconds of the whole process in the
// calls, every thread's), "serving", "write", "total".
std::string FormatRunTimes(const RunTimes& times);
