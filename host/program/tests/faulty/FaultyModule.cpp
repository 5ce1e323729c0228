// A filter module that faults on purpose: it answers Prepare and Start, then writes through a
// null pointer in the step named by its file's last letter before the extension (C: Continue,
// P: Prepare, S: Start), so the host's crash report can be tried on every step of a run. U faults
// in Continue after removing the host's handler of unhandled faults, as a careless module might,
// so that the fault reaches the system's debugger and only a watchdog outside can end the run.
// L faults as it is loaded, in DllMain. X ends its process in Continue with the fault's code, as
// Wine's debugger does when it finishes with a crashed program before a watchdog sees it.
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

extern "C" void __cdecl ENTRYPOINT(int16_t selector, void*, intptr_t*, int16_t* result) {
    const char letter = StepLetter();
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
