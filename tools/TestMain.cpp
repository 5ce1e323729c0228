// The main of every GoogleTest program of the tree.
//
// Under Wine a thread that is still starting (its Unix side not yet set up) when its process
// ends brings the whole process down with SIGSEGV, after the program has reported its results.
// GoogleTest starts such a thread in almost every program: the first use of one of its
// per-thread records (a SCOPED_TRACE, a failure) starts a thread that watches the using thread,
// often a moment before a short program ends. Under load that thread may not have run yet. So
// on Windows the program ends only once every thread it has has started (has run its thread
// attach), or after a bounded wait for a thread that never reports.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

namespace {

// Threads of this process that have run their thread attach and not yet their detach.
std::atomic<long> startedThreads{0};
// Set by each thread that has started: the end of the program waits on it, not by sleeping.
HANDLE threadStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);

void NTAPI CountThread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) {
        ++startedThreads;
        SetEvent(threadStarted);
    } else if (reason == DLL_THREAD_DETACH) {
        --startedThreads;
    }
}

// The threads of this process the system knows, the calling one included; 0 if it cannot tell.
long ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD process = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

// Returns once every other thread of the process has started. A thread ended without its
// detach (TerminateThread) would keep the count high for good: the wait gives up after 10 s.
void AwaitStartingThreads() {
    const ULONGLONG giveUpAt = GetTickCount64() + 10000;
    while (ThreadsOfThisProcess() - 1 > startedThreads && GetTickCount64() < giveUpAt) {
        WaitForSingleObject(threadStarted, 10);
    }
}

} // namespace

// Called by the loader for every thread that starts or ends (the image's TLS callbacks).
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK veltaneCountThread =
    CountThread;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    AwaitStartingThreads();
#endif
    return result;
}
