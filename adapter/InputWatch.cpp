#include "adapter/InputWatch.h"

namespace {

constexpr UINT watchedInput = QS_KEY | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_HOTKEY;
// A look costs a trip to the window server; a few of them per 100 ms keep the dialog answering.
constexpr DWORD lookEveryMilliseconds = 5;

bool lookNow = true;
DWORD lastLook = 0;

} // namespace

void StartInputWatch() {
    lookNow = true;
}

bool InputWaiting() {
    const DWORD now = GetTickCount();
    if (!lookNow && now - lastLook < lookEveryMilliseconds) {
        return false;
    }
    lookNow = false;
    lastLook = now;
    // The high word says what is in the queue now; GetQueueStatus also takes in the input that
    // the window system has for this thread.
    return (HIWORD(GetQueueStatus(watchedInput)) & watchedInput) != 0;
}
