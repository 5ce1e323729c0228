#include "dialog/DialogRunner.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/MessageHook.h"
#include "dialog/ModalDialog.h"
#include "dialog/ParamDialog.h"
#include "dialog/PreviewClass.h"
#include "dialog/ThreeDControls.h"
#include "dialog/WatchProperty.h"
#include "resources/ResourceIds.h"
#include "state/FilterGlobals.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "ui/DialogCursors.h"
#include "ui/DialogPainting.h"

namespace {

HWND HostMainWindow(const HostFilterRecord* record) {
    return record->windowInfo != nullptr ? static_cast<HWND>(record->windowInfo->mainWindow)
                                         : nullptr;
}

// Shows the dialog with what it needs around it: the background brush (Windows 9x), the Alt key
// hook, the host's watch property set to 1, the owner and the cursors; then the dialog from its
// layout, and the property, hook and brush taken down again in the reverse order. The hook is in
// place before the property is set and until after it is reset.
int32_t ShowWithHookAndProperty(const HostFilterRecord* record) {
    if (isWindows9x) {
        UpdateBackgroundBrush(false);
    }
    InstallMessageHook();
    SetWatchProperty(record, 1);
    Module().dialogOwner = HostMainWindow(record);
    LoadDialogCursors();

    int32_t result = 0;
    if (const void* dialogTemplate = PIDMWinExpressDialog(moduleInstance, parameterDialogLayout)) {
        result = static_cast<int32_t>(RunModalDialog(
            static_cast<const DLGTEMPLATE*>(dialogTemplate), Module().dialogOwner, &ParamDlgProc));
    }

    SetWatchProperty(record, 0);
    RemoveMessageHook();
    if (isWindows9x) {
        UpdateBackgroundBrush(true);
    }
    return result;
}

} // namespace

int32_t RunParameterDialog() {
    const HostFilterRecord* record = FilterRecordOf(currentGlobals);
    // Everything that lives as long as one dialog starts afresh here; what the last dialog left
    // (Reset still showing, a press aimed at a button) never reaches this one.
    Module().dialog = DialogSession{};
    if (!isVersion4OrLater) {
        LoadThreeDControls();
    }

    int32_t result = previewClassRefusedError;
    Module().sliderMessage = 0;
    if (RegisterPreviewClass(moduleInstance) == 0) {
        if (RegisterSlider(moduleInstance, &Module().sliderMessage) == 0) {
            result = dialogNotShownError;
        } else {
            result = ShowWithHookAndProperty(record);
        }
        UnRegisterSlider(moduleInstance);
        UnregisterPreviewClass(moduleInstance);
    }

    UnloadThreeDControls();
    return result;
}
