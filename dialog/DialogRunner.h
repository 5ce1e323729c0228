// Shows the parameter dialog modally, with everything it needs set up before and taken down
// after, in reverse order.
#pragma once

#include <cstdint>

#include <windows.h>

// 0 after OK (or when no template could be built), -128 when cancelled, -108 when a popup
// text is missing, -1 when the slider class is refused or the dialog cannot be created, 1 when
// the preview class is refused.
int32_t RunParameterDialog();
