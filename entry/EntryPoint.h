// The module's one export that the host calls for every phase of a filter run.
#pragma once

#include <cstdint>

#include "entry/HostRecord.h"

enum Selector : int16_t {
    SelectorAbout = 0,
    SelectorParameters = 1,
    SelectorPrepare = 2,
    SelectorStart = 3,
    SelectorContinue = 4,
    SelectorFinish = 5,
};

extern "C" void HOST_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* dataSlot,
                                     int16_t* result);
