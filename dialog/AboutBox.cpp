/*
 * Runs a modal box built from a layout resource. ShowAboutBox finds the owner and template, resets
 * the shared dialog session and passes AboutDlgProc to the modal loop. The procedure updates the
 * background brush on opening and again on destruction, and ends the dialog on a command or left
 * click.
 */
#include "dialog/AboutBox.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "dialog/ModalDialog.h"
#include "resources/ResourceIds.h"
#include "state/FilterGlobals.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "ui/DialogPainting.h"

namespace {

INT_PTR OnInitDialog(HWND dialog) {
    UpdateBackgroundBrush(false);
    CenterWindow(dialog, CentreOnOwner);
    return TRUE;
}

INT_PTR OnDestroy() {
    UpdateBackgroundBrush(true);
    return FALSE;
}

INT_PTR Close(HWND dialog) {
    // EndDialog only marks the dialog as finished; WM_DESTROY follows once the modal loop stops.
    EndDialog(dialog, 0);
    return TRUE;
}

} // namespace

INT_PTR ShowAboutBox(FilterGlobals* globals) {
    const HostAboutRecord* record = AboutRecordOf(globals);
    const HWND owner =
        record->windowInfo != nullptr ? static_cast<HWND>(record->windowInfo->mainWindow) : nullptr;
    const void* dialogTemplate = PIDMWinExpressDialog(moduleInstance, aboutBoxLayout);
    // Leaving here keeps the existing dialog session untouched.
    if (dialogTemplate == nullptr) {
        return 0;
    }
    // The box is a dialog of its own: its session starts afresh.
    Module().dialog = DialogSession{};
    return RunModalDialog(static_cast<const DLGTEMPLATE*>(dialogTemplate), owner, &AboutDlgProc);
}

extern "C" INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_DESTROY:
        return OnDestroy();
    case WM_ERASEBKGND:
        return EraseWithButtonFace(dialog, reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
        return Close(dialog);
    // For these messages Windows takes the returned value itself as the brush handle.
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return ControlColours(reinterpret_cast<HDC>(wParam));
    default:
        return FALSE;
    }
}
