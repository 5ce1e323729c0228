#include "dialog/ThreeDControls.h"

#include "dialog/ActivationContext.h"
#include "dialog/ProcedureAddress.h"
#include "entry/ModuleInstance.h"

Ctl3dSubclassDlgExProc ctl3dSubclassDlgEx = nullptr;

namespace {

using Ctl3dRegistrationProc = BOOL(WINAPI*)(HINSTANCE instance);

HMODULE ctl3dLibrary = nullptr;
Ctl3dRegistrationProc ctl3dUnregister = nullptr;

} // namespace

void LoadThreeDControls() {
    ActivationScope scope;
    if (EnterModuleContext(scope)) {
        ctl3dLibrary = LoadLibraryA("CTL3D32.DLL");
        LeaveModuleContext(scope);
    }
    if (ctl3dLibrary == nullptr) {
        return;
    }
    const auto ctl3dRegister =
        ProcedureAs<Ctl3dRegistrationProc>(GetProcAddress(ctl3dLibrary, "Ctl3dRegister"));
    ctl3dUnregister =
        ProcedureAs<Ctl3dRegistrationProc>(GetProcAddress(ctl3dLibrary, "Ctl3dUnregister"));
    ctl3dSubclassDlgEx =
        ProcedureAs<Ctl3dSubclassDlgExProc>(GetProcAddress(ctl3dLibrary, "Ctl3dSubclassDlgEx"));
    if (ctl3dRegister != nullptr) {
        ctl3dRegister(moduleInstance);
    }
}

void UnloadThreeDControls() {
    if (ctl3dUnregister != nullptr) {
        ctl3dUnregister(moduleInstance);
        ctl3dUnregister = nullptr;
    }
    if (ctl3dLibrary != nullptr) {
        FreeLibrary(ctl3dLibrary);
        ctl3dLibrary = nullptr;
    }
    ctl3dSubclassDlgEx = nullptr;
}
