// Runs the module's load entry in a process of its own and reports the flags it computed in the
// exit code: bit 0 isWindows9x, bit 1 isWin32s, bit 2 isVersion4OrLater.
#include <windows.h>

#include "state/OperatingSystemFlags.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

int main() {
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    return (isWindows9x != 0 ? 1 : 0) | (isWin32s != 0 ? 2 : 0) | (isVersion4OrLater != 0 ? 4 : 0);
}
