// The cursors of the parameter dialog, loaded by the runner at each run and never freed.
#pragma once

#include <windows.h>

extern HCURSOR arrowCursor; // the system's arrow
extern HCURSOR handCursor;  // the module's "HAND", shown over the preview
