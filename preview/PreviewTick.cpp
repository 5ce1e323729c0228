#include "preview/PreviewTick.h"

#include "preview/PreviewUpdate.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "ui/BusyLine.h"
#include "ui/DialogValues.h"

// Nothing in the dialog defers an update to the tick, so this acts only if something does.
void CALLBACK PreviewTick(HWND, UINT, UINT_PTR, DWORD) {
    const PreviewState& state = previewState;
    const DialogSession& session = Module().dialog;
    if (!state.needsUpdate || !state.updateDeferred || session.aimedAtButton ||
        session.activeDialog == nullptr) {
        return;
    }
    CommitDialogValues();
    UpdatePreview(session.activeDialog);
    ToggleBusyLine(true);
}
