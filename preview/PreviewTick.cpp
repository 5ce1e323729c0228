#include "preview/PreviewTick.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogValues.h"
#include "dialog/MessageHook.h"
#include "preview/PreviewState.h"

void CALLBACK PreviewTick(HWND, UINT, UINT_PTR, DWORD) {
    if (!previewState.needsUpdate || !previewState.updateDeferred || aimedAtButton) {
        return;
    }
    CommitDialogValues();
    // The live preview computes the update here; until then the paint shows it.
    if (activeDialog != nullptr) {
        InvalidateRect(GetDlgItem(activeDialog, previewControlItem), nullptr, TRUE);
    }
}
