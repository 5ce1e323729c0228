// The module's activation context: the manifest's common controls for the calls that load the
// three-dimensional controls library, register the preview class and create the dialogs.
#pragma once

#include <windows.h>

// Finds a kernel32 function by name; replaceable so that tests can stand in for a system
// without activation contexts or with a failing one.
using ActivationLookup = FARPROC (*)(const char* name);
void SetActivationLookup(ActivationLookup lookup); // null: the system's own kernel32
// Forgets what was learnt about the system and the context, so the next call looks again.
void ResetActivationContext();

// An activation made for one call.
struct ActivationScope {
    bool active = false; // the context is active and must be deactivated
    ULONG_PTR cookie = 0;
};

// Activates the module's context. True when the call may be made: with the context active, or
// plainly where the system has no activation contexts (the functions are missing, error 127, or
// not implemented, error 120; remembered from then on). False when activating failed otherwise:
// the call must then not be made.
bool EnterModuleContext(ActivationScope& scope);
// Deactivates what EnterModuleContext activated, keeping the call's last-error value.
void LeaveModuleContext(const ActivationScope& scope);
