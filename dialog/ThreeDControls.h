// The optional three-dimensional controls library of Windows versions before 4.
#pragma once

#include <windows.h>

// The library and its entries live in the dialog's session (state/ModuleState.h);
// ctl3dSubclassDlgEx is null unless a library was loaded for this run.

// Loads "CTL3D32.DLL" inside the module's context and registers the module with it; a library
// that does not load, or lacks an entry, is simply not used.
void LoadThreeDControls();
// Unregisters the module and frees the library if LoadThreeDControls loaded it.
void UnloadThreeDControls();
