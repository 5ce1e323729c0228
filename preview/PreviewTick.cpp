#include "preview/PreviewTick.h"

#include "dialog/DialogValues.h"
#include "dialog/MessageHook.h"
#include "preview/BusyLine.h"
#include "preview/PreviewState.h"
#include "preview/PreviewUpdate.h"

// Nothing in the dialog defers an update to the tick, so this acts only if something does.
void CALLBACK PreviewTick(HWND, UINT, UINT_PTR, DWORD) {
    const PreviewState& state = previewState;
    if (!state.needsUpdate || !state.updateDeferred || aimedAtButton || activeDialog == nullptr) {
        return;
    }
    CommitDialogValues();
    UpdatePreview(activeDialog);
    ToggleBusyLine(true);
}
