// The slider window class that RegisterSlider provides to a module's dialogs.
#include <atomic>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

std::atomic<bool> failSliderRegistration{false};

} // namespace

extern "C" {

int32_t HOST_CALL RegisterSlider(void* moduleInstance, uint32_t* messageNumber) {
    (void)moduleInstance;
    (void)messageNumber;
    if (failSliderRegistration) {
        return 0;
    }
    return 0;
}

void HOST_CALL UnRegisterSlider(void* moduleInstance) {
    (void)moduleInstance;
}

void HOST_CALL SetSliderRange(void* slider, int32_t smallest, int32_t largest) {
    (void)slider;
    (void)smallest;
    (void)largest;
}

void HOST_CALL SetSliderPos(void* slider, int16_t position, int32_t redraw) {
    (void)slider;
    (void)position;
    (void)redraw;
}

void HOST_CALL PluginTestFailSliderRegistration(int32_t fail) {
    failSliderRegistration = fail != 0;
}
}

void ResetSliderTestState() {
    failSliderRegistration = false;
}
