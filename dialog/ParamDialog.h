// The parameter dialog's procedure: two edit fields with sliders, two popups, the zoom buttons,
// the preview, OK and Cancel (Reset while Alt is held), all kept in step with the run record's
// working parameters.
#pragma once

#include <windows.h>

extern "C" INT_PTR CALLBACK ParamDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Writes the value with "%4.1f" into the edit field and repaints it at once.
void ShowFieldValue(HWND dialog, int field, float value);
// Puts back the values the dialog opened with; the dialog stays open.
void ResetDialogValues(HWND dialog);
