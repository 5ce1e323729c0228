// late_thread_program.exe: its one test leaves behind a thread that starts only after the tests
// have ended. The program prints "late thread started" when that thread starts; a program that
// ends without waiting for its threads to start never prints it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<DWORD> lateThreadId{0};

// Runs before the test main's own thread count (the callbacks run in the order of their sections),
// so the line is out before the program may end.
void NTAPI ReportLateThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && GetCurrentThreadId() == lateThreadId) {
        static const char line[] = "late thread started\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof(line) - 1, &written, nullptr);
    }
}

DWORD WINAPI DoNothing(LPVOID) {
    return 0;
}

// Lets the held thread go once the tests are over and the program is on its way out.
DWORD WINAPI ReleaseLater(LPVOID thread) {
    Sleep(300);
    ResumeThread(static_cast<HANDLE>(thread));
    CloseHandle(static_cast<HANDLE>(thread));
    return 0;
}

} // namespace

extern "C" __attribute__((section(".CRT$XLU"), used))
const PIMAGE_TLS_CALLBACK veltaneReportLateThread = ReportLateThread;

TEST(ProgramEnd, AThreadStillStartingWhenTheTestsEnd) {
    DWORD id = 0;
    HANDLE late = CreateThread(nullptr, 0, DoNothing, nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(late, nullptr);
    lateThreadId = id;
    HANDLE releaser = CreateThread(nullptr, 0, ReleaseLater, late, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    CloseHandle(releaser);
}
