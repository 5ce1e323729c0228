/*
 * Passes one reset on to the services that keep test state.
 */
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

extern "C" void HOST_CALL PluginTestReset() {
    ResetMemoryTestState();
    ResetDialogLayerTestState();
    ResetTickTestState();
    ResetExpressDialogTestState();
    ResetSliderTestState();
}
