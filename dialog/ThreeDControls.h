// The optional three-dimensional controls library of Windows versions before 4.
#pragma once

#include <windows.h>

using Ctl3dSubclassDlgExProc = BOOL(WINAPI*)(HWND dialog, DWORD flags);

// Ctl3dSubclassDlgEx of the library loaded for this run; null otherwise.
extern Ctl3dSubclassDlgExProc ctl3dSubclassDlgEx;

// Loads "CTL3D32.DLL" inside the module's context and registers the module with it; a library
// that does not load, or lacks an entry, is simply not used.
void LoadThreeDControls();
// Unregisters the module and frees the library if LoadThreeDControls loaded it.
void UnloadThreeDControls();
