// The one export of a filter module, which the host calls for every phase of a filter run, and
// the selectors of those phases.
#pragma once

#include <cstdint>

#include "contract/HostRecord.h"

enum Selector : int16_t {
    SelectorAbout = 0,
    SelectorParameters = 1,
    SelectorPrepare = 2,
    SelectorStart = 3,
    SelectorContinue = 4,
    SelectorFinish = 5,
};

// The record is a HostFilterRecord (a HostAboutRecord for the about selector); the data slot
// keeps the module's own run record from call to call, opaque to the host.
extern "C" void HOST_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* dataSlot,
                                     int16_t* result);

using FilterEntryProc = decltype(&ENTRYPOINT);
