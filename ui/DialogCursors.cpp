/*
 * Loads one system cursor and one module resource into the shared module state.
 */
#include "ui/DialogCursors.h"

#include <windows.h>

#include "state/ModuleInstance.h"
#include "state/ModuleState.h"

void LoadDialogCursors() {
    Module().arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    Module().handCursor = LoadCursorA(moduleInstance, "HAND");
}
