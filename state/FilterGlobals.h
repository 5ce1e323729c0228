// The run record: kept in the host's data slot from call to call, never freed by the module.
#pragma once

#include <cstdint>

struct HostFilterRecord;
struct HostAboutRecord;

struct FilterGlobals {
    int16_t result;
    float radius;
    float threshold;
    int16_t quality; // SmoothQuality: sweeps per pass
    int16_t mode;    // SmoothMode
    bool inDialog;
    void* hostRecord; // HostFilterRecord, or HostAboutRecord for the about selector
};

// The run record of the call in progress.
extern FilterGlobals* currentGlobals;

inline HostFilterRecord* FilterRecordOf(const FilterGlobals* globals) {
    return static_cast<HostFilterRecord*>(globals->hostRecord);
}

inline HostAboutRecord* AboutRecordOf(const FilterGlobals* globals) {
    return static_cast<HostAboutRecord*>(globals->hostRecord);
}
