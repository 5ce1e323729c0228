// The message-filter hook that watches the Alt key while the parameter dialog is open: Cancel
// reads "Reset" while Alt is held, and the hook notes which button each message was aimed at.
#pragma once

#include <windows.h>

// What the hook watches lives in the dialog's session (state/ModuleState.h).

// Installs the hook for this thread: 1 when installed, 0 when one was installed already, -1 when
// the system refused it (none is installed then; the dialog works without the Alt key).
int InstallMessageHook();
// Removes the hook, if any, and forgets the active dialog.
void RemoveMessageHook();

LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam);
