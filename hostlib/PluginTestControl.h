// Test-only control surface of our PLUGIN.dll. Nothing a real host would offer: tests use it to
// make allocations fail and to watch the dialog layer and the block bookkeeping.
#pragma once

#include <cstdint>

#include "contract/HostRecord.h"

extern "C" {

// Allocations are NewPtr, NewHandle and AllocPointer, counted alike.
// The next `successes` allocations succeed, every later one fails until PluginTestReset or a
// negative argument (no limit).
void HOST_CALL PluginTestFailAllocationsAfter(int32_t successes);
// The next `count` allocations fail, then allocations succeed again. Checked before the limit
// above.
void HOST_CALL PluginTestFailNextAllocations(int32_t count);
// Allocation attempts and refused attempts since the last reset (either pointer may be null).
void HOST_CALL PluginTestAllocationCounts(int32_t* attempts, int32_t* failures);
// Blocks currently alive: fixed blocks (NewPtr, AllocPointer) and handles.
void HOST_CALL PluginTestLiveBlocks(int32_t* pointers, int32_t* handles);
// Releases of pointers or handles the library never handed out (or already released).
int32_t HOST_CALL PluginTestBadReleases();
// The byte new blocks are filled with (0 by default; only the low 8 bits are used).
void HOST_CALL PluginTestSetFillByte(int32_t value);

// What InitializePIExpressDialogs returns from now on (0 by default).
void HOST_CALL PluginTestSetDialogLayerResult(int16_t result);
// Calls of InitializePIExpressDialogs and DeinitializePIExpressDialogs since the last reset, and
// the hostServices argument of the last initialisation (any pointer may be null).
void HOST_CALL PluginTestDialogLayerCounts(int32_t* inits, int32_t* deinits,
                                           void** lastHostServices);
// The hostServices argument of the last tear-down.
void* HOST_CALL PluginTestLastDeinitHostServices();

// A test clock: TickCount answers `start`, then start + stepPerCall, start + 2 * stepPerCall, ...
// (wrapping like the real counter) instead of the system's ticks, until PluginTestReset.
void HOST_CALL PluginTestSetTicks(int32_t start, int32_t stepPerCall);

// While `fail` is non-zero, PIDMWinExpressDialog returns null and RegisterSlider returns 0
// without registering anything.
void HOST_CALL PluginTestFailExpressDialog(int32_t fail);
void HOST_CALL PluginTestFailSliderRegistration(int32_t fail);

// Back to the defaults: no forced failures, counters at zero, fill byte 0, dialog layer result 0,
// system ticks, dialogs and sliders not forced to fail.
// Live blocks stay alive and counted.
void HOST_CALL PluginTestReset();
}
