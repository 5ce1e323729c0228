// What the module keeps while it is loaded, and what it keeps while one of its dialogs is open:
// two records, reached through Module() alone.
#pragma once

#include <cstdint>

#include <windows.h>

#include "state/ModuleMemory.h"
#include "state/WindowObjects.h"

using Ctl3dSubclassDlgExProc = BOOL(WINAPI*)(HWND dialog, DWORD flags);
using Ctl3dRegistrationProc = BOOL(WINAPI*)(HINSTANCE instance);

// What lives as long as one dialog: cleared by whoever runs a dialog (the parameter dialog's
// runner, the about box) before it starts; its handles are released as the dialog ends, and its
// flags keep what the last dialog left until the next one starts.
struct DialogSession {
    // The brush that the dialogs hand back for buttons and static texts on the 9x family.
    HBRUSH backgroundBrush;
    // The font of the "-" button on Windows version 4 and later, while the dialog exists.
    HFONT zoomOutFont;
    // The zoom percentage text, where the busy line blinks; set when the dialog opens.
    HWND zoomTextControl;

    // The message-filter hook of the Alt key, and what it watches.
    HHOOK messageHook;  // null when none is installed
    HWND activeDialog;  // the parameter dialog once activated; null after the hook's removal
    bool resetMode;     // the Cancel button reads "Reset"
    bool aimedAtCancel; // the last message for a control of the dialog went to Cancel
    bool aimedAtButton; // Win32s only: it went to OK, Cancel or a zoom button

    // The three-dimensional controls library of Windows versions before 4, loaded for this run.
    HMODULE ctl3dLibrary;
    Ctl3dRegistrationProc ctl3dUnregister;
    Ctl3dSubclassDlgExProc ctl3dSubclassDlgEx;
};

// What lives as long as the module is loaded: zero at load.
struct ModuleState {
    // Set once a dialog has finished its initialisation and never cleared: validation warnings
    // show only from then on.
    bool warningsEnabled;
    // The message by which the utility library's sliders notify the dialog; 0 before each run,
    // then set by RegisterSlider.
    uint32_t sliderMessage;
    // The dialog's owner: the host's main window, read anew at each run.
    HWND dialogOwner;
    // The dialog's cursors, loaded at each run and never freed (shared handles).
    HCURSOR arrowCursor; // the system's arrow
    HCURSOR handCursor;  // the module's "HAND", shown over the preview

    DialogSession dialog; // the dialog that is open, or the last one

    // Every brush, font, pen, hook, window class and timer made and released (WindowObjects.h).
    WindowObjectLedger windowObjects;
    // The module's own standard-allocator use, counted (ModuleMemory.h).
    ModuleAllocations allocations;
};

// The module's one record of its own state.
ModuleState& Module();
