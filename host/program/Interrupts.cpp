#include "host/program/Interrupts.h"

#include <windows.h>

#include "host/program/FileAccess.h"

namespace {

BOOL WINAPI EndOnInterrupt(DWORD event) {
    // A commit under way finishes first: the output is then either whole or not there at all.
    HoldPendingFiles();
    static const char message[] = "\nkrfhost: interrupted\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, sizeof message - 1, &written, nullptr);
    const bool asked = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    TerminateProcess(GetCurrentProcess(), UINT(asked ? interruptedStatus : terminatedStatus));
    return TRUE;
}

} // namespace

void InstallInterruptHandler() {
    SetConsoleCtrlHandler(&EndOnInterrupt, TRUE);
}
