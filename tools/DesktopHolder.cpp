// desktop_holder.exe READY-FILE: starts the Wine prefix's desktop process and keeps it running
// for as long as the prefix's wineserver lives.
//
// Wine starts its desktop process (explorer.exe /desktop) from the first program that needs the
// desktop window, and every process Wine starts inherits the starter's standard error. The
// desktop process ends only once no other program uses the desktop, so a command whose output
// is a pipe would not see that pipe close before the last window program of the prefix ended.
// Started by the session with its streams on /dev/null, this program is that first user, and as
// it stays a user the desktop process never ends and is never started again by anyone else.
#include <windows.h>

#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    if (__argc != 2) {
        return 2;
    }
    // Asking for the desktop window starts the desktop process and waits until it is ready.
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    HANDLE ready = CreateFileW(__wargv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        return 1;
    }
    CloseHandle(ready);
    // The session ends this process with the wineserver.
    Sleep(INFINITE);
    return 0;
}
