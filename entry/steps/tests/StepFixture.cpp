/*
 * Builds and tears down the surroundings the step tests share: idle host callbacks, a fresh
 * preview state and the utility library's reset switches.
 */
#include "entry/steps/tests/StepFixture.h"

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleInstance.h"
#include "state/PreviewState.h"

int16_t HOST_CALL IdleAdvanceState() {
    return 0;
}

int16_t HOST_CALL IdleDisplay(const DisplayPixelMap*, const void*, int32_t, int32_t, void*) {
    return 0;
}

StepFixture::StepFixture() {
    PluginTestReset();
    moduleInstance = GetModuleHandleA(nullptr); // the module's objects are linked in
    // The preview state is global, so what an earlier test left in it must go.
    previewState = {};
    previewState.previewEnabled = true;
    globals.hostRecord = &record;
    record.advanceStateProc = IdleAdvanceState;
    record.displayProc = IdleDisplay;
}

StepFixture::~StepFixture() {
    PluginTestReset();
    // Frees the block whether GiveBlock or the step under test made it.
    DisposeHandle(record.parameters);
}

void StepFixture::GiveBlock(const ParamBlock& values) {
    record.parameters = NewHandle(sizeof(ParamBlock));
    // A failure here returns from this function alone; the calling test goes on.
    ASSERT_NE(record.parameters, nullptr);
    Block() = values;
}
