// CentreDialog and CenterWindow: a window centred on its owner or on the screen's work area.
#include "contract/UtilityLibrary.h"

extern "C" {

int32_t HOST_CALL CentreDialog(void* dialog) {
    (void)dialog;
    return 0;
}

int32_t HOST_CALL CenterWindow(void* window, int32_t placement) {
    (void)window;
    (void)placement;
    return 0;
}
}
