// Small services: the advance-state check, rectangles and ticks.
#include <windows.h>

#include <mutex>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

// The test clock: when set, TickCount answers from it instead of the system clock.
struct TestClock {
    std::mutex lock;
    bool active = false;
    int32_t next = 0;
    int32_t step = 0;
};

TestClock& Clock() {
    static TestClock clock;
    return clock;
}

} // namespace

extern "C" {

// Our library shows no warning box (there is no user to see it in a batch run); it only answers.
int32_t HOST_CALL WarnHostAdvanceStateAvailable(AdvanceStateProc advanceState) {
    return advanceState != nullptr ? 1 : 0;
}

void HOST_CALL PISetRect(HostRect* rect, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    if (rect == nullptr) {
        return;
    }
    rect->top = top;
    rect->left = left;
    rect->bottom = bottom;
    rect->right = right;
}

// 60 ticks per second. The 64-bit millisecond count keeps the ticks rising when the 32-bit one
// wraps after 49.7 days; the 32-bit tick value itself wraps only after 414 days.
int32_t HOST_CALL TickCount() {
    TestClock& clock = Clock();
    {
        std::lock_guard guard(clock.lock);
        if (clock.active) {
            const int32_t ticks = clock.next;
            clock.next = int32_t(uint32_t(clock.next) + uint32_t(clock.step));
            return ticks;
        }
    }
    return static_cast<int32_t>(static_cast<uint32_t>(GetTickCount64() * 60u / 1000u));
}

void HOST_CALL PluginTestSetTicks(int32_t start, int32_t stepPerCall) {
    TestClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    clock.active = true;
    clock.next = start;
    clock.step = stepPerCall;
}
}

void ResetTickTestState() {
    TestClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    clock.active = false;
}
