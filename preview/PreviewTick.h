// The dialog's 25 ms timer procedure.
#pragma once

#include <windows.h>

// Brings a deferred update up to date; acts only while an update is both needed and deferred
// and the user is not aiming at a button.
void CALLBACK PreviewTick(HWND dialog, UINT message, UINT_PTR timer, DWORD time);
