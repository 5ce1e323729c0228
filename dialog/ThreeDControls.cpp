/*
 * Keeps CTL3D32.DLL loaded for one run of the dialog, with its handle and two entry points in the
 * shared DialogSession. UnloadThreeDControls works from that session alone, so it has nothing to
 * undo after a load that failed.
 */
#include "dialog/ThreeDControls.h"

#include "dialog/ActivationContext.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/ProcedureAddress.h"

void LoadThreeDControls() {
    DialogSession& session = Module().dialog;
    ActivationScope scope;
    if (EnterModuleContext(scope)) {
        session.ctl3dLibrary = LoadLibraryA("CTL3D32.DLL");
        LeaveModuleContext(scope);
    }
    if (session.ctl3dLibrary == nullptr) {
        return;
    }
    const auto entry = [&](const char* name) { return GetProcAddress(session.ctl3dLibrary, name); };
    const auto ctl3dRegister = ProcedureAs<Ctl3dRegistrationProc>(entry("Ctl3dRegister"));
    session.ctl3dUnregister = ProcedureAs<Ctl3dRegistrationProc>(entry("Ctl3dUnregister"));
    session.ctl3dSubclassDlgEx = ProcedureAs<Ctl3dSubclassDlgExProc>(entry("Ctl3dSubclassDlgEx"));
    // The register entry is needed just this once, so unlike the other two it is not kept in the
    // session.
    if (ctl3dRegister != nullptr) {
        ctl3dRegister(moduleInstance);
    }
}

void UnloadThreeDControls() {
    DialogSession& session = Module().dialog;
    // Unregistering comes before FreeLibrary, because the entry lies inside the library.
    if (session.ctl3dUnregister != nullptr) {
        session.ctl3dUnregister(moduleInstance);
        session.ctl3dUnregister = nullptr;
    }
    if (session.ctl3dLibrary != nullptr) {
        FreeLibrary(session.ctl3dLibrary);
        session.ctl3dLibrary = nullptr;
    }
    session.ctl3dSubclassDlgEx = nullptr;
}
