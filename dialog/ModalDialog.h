// Runs a dialog from an in-memory template inside the module's context.
#pragma once

#include <windows.h>

// DialogBoxIndirectParamA with the module's context active: the dialog's result, or -1 when
// the system cannot create it or the context cannot be activated.
INT_PTR RunModalDialog(const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC procedure);
