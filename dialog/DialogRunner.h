// Shows the parameter dialog modally, with everything it needs set up before and taken down
// after, in reverse order.
#pragma once

#include <cstdint>

#include <windows.h>

// The message by which the utility library's sliders notify the dialog; 0 before each run,
// then set by RegisterSlider.
extern uint32_t sliderMessage;
// The dialog's owner: the host's main window, read anew at each run.
extern HWND dialogOwner;

// 0 after OK (or when no template could be built), -128 when cancelled, -108 when a popup
// text is missing, -1 when the slider class is refused or the dialog cannot be created, 1 when
// the preview class is refused.
int32_t RunParameterDialog();
