// PIDMWinExpressDialog: dialog templates built from a module's layout resources.
#include <atomic>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

std::atomic<bool> failExpressDialog{false};

} // namespace

extern "C" {

void* HOST_CALL PIDMWinExpressDialog(void* moduleInstance, int32_t layoutId) {
    (void)moduleInstance;
    (void)layoutId;
    if (failExpressDialog) {
        return nullptr;
    }
    return nullptr;
}

void HOST_CALL PluginTestFailExpressDialog(int32_t fail) {
    failExpressDialog = fail != 0;
}
}

void ResetExpressDialogTestState() {
    failExpressDialog = false;
}
