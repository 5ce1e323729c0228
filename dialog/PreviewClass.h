// The window class of the preview control, registered for each run of the parameter dialog.
#pragma once

#include <windows.h>

// Registers "Preview" with PreviewWndProc inside the module's context: 0 on success, 1 when
// the system refuses the class.
int RegisterPreviewClass(HINSTANCE instance);
void UnregisterPreviewClass(HINSTANCE instance);
