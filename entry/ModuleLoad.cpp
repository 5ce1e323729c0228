// The library's load entry: keeps the instance handle and recomputes the system flags.
#include <windows.h>

#include "state/ModuleInstance.h"
#include "state/OperatingSystemFlags.h"

HINSTANCE moduleInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleInstance = instance;
    }
    const OperatingSystemFlags flags = ComputeOperatingSystemFlags(
        GetVersion(), OperatingSystemFlags{isWindows9x, isWin32s, isVersion4OrLater});
    isWindows9x = flags.isWindows9x;
    isWin32s = flags.isWin32s;
    isVersion4OrLater = flags.isVersion4OrLater;
    return TRUE;
}
