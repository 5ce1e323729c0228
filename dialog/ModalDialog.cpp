/*
 * Keeps the module's activation context entered for the whole modal dialog and leaves it once the
 * dialog has ended, so enter and leave stay paired.
 */
#include "dialog/ModalDialog.h"

#include "dialog/ActivationContext.h"
#include "state/ModuleInstance.h"

INT_PTR RunModalDialog(const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC procedure) {
    ActivationScope scope;
    if (!EnterModuleContext(scope)) {
        return -1;
    }
    const INT_PTR result =
        DialogBoxIndirectParamA(moduleInstance, dialogTemplate, owner, procedure, 0);
    LeaveModuleContext(scope);
    return result;
}
