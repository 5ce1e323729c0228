#include "host/program/CrashReport.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "host/core/ModuleCallWatch.h"
#include "host/program/JobError.h"

namespace {

CrashHandler volatile crashHandler = nullptr;

// "the module crashed: exception C0000005 in ENTRYPOINT during Continue" while a module call is
// under way.
void FormatCrashReport(char* buffer, unsigned long size, unsigned long code) {
    const veltane::host::ActiveModuleCall* const call = veltane::host::CurrentModuleCall();
    if (call != nullptr) {
        snprintf(buffer, size, "the module crashed: exception %08lX in %s during %s", code,
                 call->entryName != nullptr ? call->entryName : "its entry point",
                 veltane::host::StepNameOfSelector(call->selector));
    } else {
        snprintf(buffer, size, "crashed: exception %08lX", code);
    }
}

// Runs on the faulting thread, perhaps with little stack left and the heap damaged: it formats
// into a fixed buffer and writes with the system call alone.
LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* exception) {
    char reason[480];
    const unsigned long code = exception != nullptr && exception->ExceptionRecord != nullptr
                                   ? exception->ExceptionRecord->ExceptionCode
                                   : 0;
    FormatCrashReport(reason, sizeof reason, code);
    if (const CrashHandler handler = crashHandler) {
        handler(reason);
    }
    char line[512];
    snprintf(line, sizeof line, "krfhost: %s\n", reason);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, DWORD(strlen(line)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), UINT(ExitStatus::failed));
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void InstallCrashReport() {
    // No system error boxes either: a module that cannot be opened is an error to report.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&ReportUnhandledException);
}

void SetCrashHandler(CrashHandler handler) {
    crashHandler = handler;
}
