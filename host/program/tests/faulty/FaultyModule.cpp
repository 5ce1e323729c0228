// A filter module that faults on purpose: it answers Prepare and Start, then writes through a
// null pointer in the step named by its file's last letter before the extension (C: Continue,
// P: Prepare, S: Start), so the host's crash report can be tried on every step of a run. U faults
// in Continue after removing the host's handler of unhandled faults, as a careless module might,
// so that the fault reaches the system's debugger and only a watchdog outside can end the run.
// L faults as it is loaded, in DllMain. X ends its process in Continue with the fault's code, as
// Wine's debugger does when it finishes with a crashed program before a watchdog sees it.
// O faults in Continue only on an image 13 pixels wide, and D does the same after removing the
// host's handler, so that a run of many images has one crash among good images.
#include "contract/HostRecord.h"

#include <windows.h>

#include <cstdint>

namespace {

HMODULE thisModule = nullptr;

char StepLetter() {
    char name[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(thisModule, name, MAX_PATH);
    for (DWORD at = length; at > 1; --at) {
        if (name[at - 1] == '.') {
            return name[at - 2];
        }
    }
    return 'C';
}

// The width that marks the one image O and D fault on.
constexpr int16_t faultingWidth = 13;

void Fault() {
    volatile int32_t* volatile nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        if (StepLetter() == 'L') {
            Fault();
        }
    }
    return TRUE;
}

extern "C" void __cdecl ENTRYPOINT(int16_t selector, void* record, intptr_t*, int16_t* result) {
    const char letter = StepLetter();
    const bool markedImage =
        selector == 4 && static_cast<HostFilterRecord*>(record)->imageWidth == faultingWidth;
    if (markedImage && letter == 'D') {
        SetUnhandledExceptionFilter(nullptr);
        Fault();
    }
    if (markedImage && letter == 'O') {
        Fault();
    }
    if (selector == 4 && letter == 'U') {
        SetUnhandledExceptionFilter(nullptr);
        Fault();
    }
    if (selector == 4 && letter == 'X') {
        TerminateProcess(GetCurrentProcess(), UINT(EXCEPTION_ACCESS_VIOLATION));
    }
    if ((selector == 2 && letter == 'P') || (selector == 3 && letter == 'S') ||
        (selector == 4 && letter == 'C')) {
        Fault();
    }
    *result = 0;
}
