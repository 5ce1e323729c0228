/*
 * Connects the engine to the host by filling an EngineSeam with values from the host record and
 * the working parameters, plus callbacks the engine can call back through. Both entry points build
 * a fresh seam, run SmoothArea on it and leave its return code in the globals' result. The host
 * record travels as the seam's context, which the band and progress callbacks cast back. Thread
 * start, join and address waits sit on Win32 calls, and the wait functions are looked up once per
 * process. A dialog run also gets a stop callback, and its input watch is reset before the engine
 * starts.
 */
#include "adapter/HostEngineAdapter.h"

#include "adapter/InputWatch.h"
#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "state/FilterGlobals.h"
#include "state/ModuleMemory.h"
#include "state/OperatingSystemFlags.h"
#include "state/ProcedureAddress.h"
#include "ui/BusyLine.h"

#include <windows.h>

namespace {

// Writes just the rows of both rectangles; columns and planes stay as they were set in the record
// before the run. The buffers are read back after advanceStateProc returns, so the delivery
// carries what the record holds then, even when the code is an error.
int16_t RequestHostBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    HostFilterRecord* const record = static_cast<HostFilterRecord*>(context);
    record->sourceRect.top = request->sourceTop;
    record->sourceRect.bottom = request->sourceBottom;
    record->destRect.top = request->destTop;
    record->destRect.bottom = request->destBottom;
    const int16_t code = record->advanceStateProc();
    delivery->sourcePixels = record->sourcePixels;
    delivery->sourceRowStride = record->sourceRowStride;
    delivery->destPixels = record->destPixels;
    delivery->destRowStride = record->destRowStride;
    return code;
}

void ReportHostProgress(void* context, int32_t done, int32_t total) {
    static_cast<HostFilterRecord*>(context)->progressProc(done, total);
}

int32_t HostTickCount(void*) {
    return TickCount();
}

// How many threads the engine may use: what the host's property says, else every processor.
// Win32s has no threads to give.
int32_t EngineThreadsFor(const HostFilterRecord* record) {
    if (isWin32s != 0) {
        return 1;
    }
    const HostPropertySuite* suite = record->propertySuite;
    if (suite != nullptr && suite->getProperty != nullptr) {
        int32_t value = 0;
        // A failed query or a value below 1 falls through to the processor count. A property of 3
        // gives 3 threads, or mostEngineThreads if that is smaller; 0 means every processor, under
        // the same cap.
        if (suite->getProperty(moduleVendorCode, engineThreadsKey, 0, &value, nullptr) == noError &&
            value >= 1) {
            return value < mostEngineThreads ? value : mostEngineThreads;
        }
    }
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const int32_t processors = static_cast<int32_t>(system.dwNumberOfProcessors);
    return processors < 1 ? 1 : (processors < mostEngineThreads ? processors : mostEngineThreads);
}

// CreateThread passes a single pointer, so the function and its argument travel together in one
// allocated block.
struct ThreadStart {
    void (*run)(void* argument);
    void* argument;
};

DWORD WINAPI RunEngineThread(void* parameter) {
    // The new thread owns the block: it copies the contents out and releases the block before the
    // work begins, so nothing is left to free when the run ends.
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    ModuleRelease(parameter);
    start.run(start.argument);
    return 0;
}

void* StartEngineThread(void*, void (*run)(void* argument), void* argument) {
    ThreadStart* start = static_cast<ThreadStart*>(ModuleAllocate(sizeof(ThreadStart)));
    if (start == nullptr) {
        return nullptr;
    }
    start->run = run;
    start->argument = argument;
    // With this flag the stack size is the address space reserved, not the memory committed at the
    // start.
    HANDLE thread = CreateThread(nullptr, engineWorkerStackBytes, RunEngineThread, start,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // No thread exists to release the block, so it is released here, and the null handle tells the
    // caller that the start failed.
    if (thread == nullptr) {
        ModuleRelease(start);
    }
    return thread;
}

// Windows 8's sleep on an address, found at run time since older systems lack it. Wine keeps
// these waits inside the process, where the threads library's own go to the Wine server.
using WaitOnAddressFunction = BOOL(WINAPI*)(volatile void* address, void* compare, SIZE_T size,
                                            DWORD milliseconds);
using WakeByAddressFunction = void(WINAPI*)(void* address);

struct AddressWaits {
    WaitOnAddressFunction wait;
    WakeByAddressFunction wakeAll;
};

AddressWaits FindAddressWaits() {
    AddressWaits waits = {nullptr, nullptr};
    HMODULE base = GetModuleHandleA("kernelbase.dll");
    if (base != nullptr) {
        waits.wait = ProcedureAs<WaitOnAddressFunction>(GetProcAddress(base, "WaitOnAddress"));
        waits.wakeAll =
            ProcedureAs<WakeByAddressFunction>(GetProcAddress(base, "WakeByAddressAll"));
    }
    // Both or neither: a thread waiting on an address could sleep on if there were no matching
    // wake, so half a pair counts as none.
    if (waits.wait == nullptr || waits.wakeAll == nullptr) {
        waits = {nullptr, nullptr};
    }
    return waits;
}

// The lookup runs on the first call, which C++ guards against concurrent initialization; later
// calls reuse the result.
const AddressWaits& TheAddressWaits() {
    static const AddressWaits waits = FindAddressWaits();
    return waits;
}

// Returns at once if the word no longer equals `seen`, so a change made just before the wait is
// not missed. It can also return without a change, so the word has to be checked again. A negative
// time waits without limit. SeamFor installs this only when the function was found.
void WaitOnEngineWord(void*, const volatile int32_t* word, int32_t seen, int32_t milliseconds) {
    LONG compare = seen;
    TheAddressWaits().wait(const_cast<volatile int32_t*>(word), &compare, sizeof(compare),
                           milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds));
}

void WakeEngineWord(void*, const volatile int32_t* word) {
    TheAddressWaits().wakeAll(const_cast<int32_t*>(word));
}

// The handle is closed once the thread has ended and must not be used afterwards.
void JoinEngineThread(void*, void* thread) {
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread));
}

// The preview's sign of life while the engine filters for it.
void* AllocateWorkingMemory(void*, size_t bytes) {
    return ModuleAllocate(bytes);
}

void ReleaseWorkingMemory(void*, void* block) {
    ModuleRelease(block);
}

void BlinkBusyLine(void*) {
    ToggleBusyLine(false);
}

// The preview gives its run up as soon as the user acts, so that the dialog answers at once; the
// update then starts again when the dialog is idle.
int32_t StopForInput(void*) {
    return InputWaiting() ? 1 : 0;
}

} // namespace

// Read each time a dialog run's seam is built, so a replacement takes effect from the next run.
EngineStopAsk previewEngineStopAsk = StopForInput;

namespace {

EngineSeam SeamFor(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);
    // Zeroing matters: the wait, wake and stop callbacks stay null unless the conditions below set
    // them.
    EngineSeam seam = {};
    seam.destFirstPlane = record->destFirstPlane;
    seam.destLastPlane = record->destLastPlane;
    seam.bufferBudget = record->bufferBudget;
    seam.filterTop = record->filterRect.top;
    seam.sourcePixels = record->sourcePixels;
    seam.sourceRowStride = record->sourceRowStride;
    seam.destPixels = record->destPixels;
    seam.destRowStride = record->destRowStride;
    seam.radius = globals->radius;
    seam.threshold = globals->threshold;
    seam.quality = globals->quality;
    seam.mode = globals->mode;
    seam.regionInMemory = globals->inDialog;
    seam.context = record;
    seam.requestBand = RequestHostBand;
    seam.reportProgress = ReportHostProgress;
    seam.tickCount = HostTickCount;
    seam.toggleBusyLine = BlinkBusyLine;
    seam.allocate = AllocateWorkingMemory;
    seam.release = ReleaseWorkingMemory;
    seam.threads = EngineThreadsFor(record);
    seam.startThread = StartEngineThread;
    seam.joinThread = JoinEngineThread;
    if (TheAddressWaits().wait != nullptr) {
        seam.waitOnWord = WaitOnEngineWord;
        seam.wakeWord = WakeEngineWord;
    }
    if (globals->inDialog) {
        seam.shouldStop = previewEngineStopAsk;
        // Makes the first look read the queue at once instead of waiting out the interval left
        // from an earlier run.
        StartInputWatch();
    }
    return seam;
}

} // namespace

void RunWholeImage(FilterGlobals* globals, int32_t height, int32_t width) {
    EngineSeam seam = SeamFor(globals);
    globals->result = SmoothArea(&seam, height, width);
}

void RunWholeImageOn(FilterGlobals* globals, uint8_t* source, int32_t sourceRowStride,
                     uint8_t* dest, int32_t destRowStride, int32_t height, int32_t width) {
    // The seam starts with the host record's buffers; the four assignments below swap in the
    // caller's before the engine sees them, and all other settings stay the same.
    EngineSeam seam = SeamFor(globals);
    seam.sourcePixels = source;
    seam.sourceRowStride = sourceRowStride;
    seam.destPixels = dest;
    seam.destRowStride = destRowStride;
    globals->result = SmoothArea(&seam, height, width);
}
