// A module stand-in for host core tests: ENTRYPOINT runs whatever the test scripts.
#pragma once

#include <cstdint>
#include <functional>

#include "contract/HostRecord.h"

namespace veltane::host::testing_support {

using Behaviour = std::function<int16_t(int16_t selector, void* record, intptr_t* dataSlot)>;

// The behaviour the fake entry runs; its return value becomes the call's result.
inline Behaviour& FakeBehaviour() {
    static Behaviour behaviour;
    return behaviour;
}

inline void HOST_CALL FakeEntry(int16_t selector, void* record, intptr_t* dataSlot,
                                int16_t* result) {
    *result = FakeBehaviour() ? FakeBehaviour()(selector, record, dataSlot) : int16_t(0);
}

inline HostFilterRecord* AsFilter(void* record) {
    return static_cast<HostFilterRecord*>(record);
}

} // namespace veltane::host::testing_support
