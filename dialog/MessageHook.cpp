#include "dialog/MessageHook.h"

#include "contract/UtilityLibrary.h"
#include "resources/ResourceIds.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "state/WindowObjects.h"
#include "ui/DialogItems.h"

namespace {

constexpr int dialogLoopCode = 0; // MSGF_DIALOGBOX: a message of a dialog's own modal loop
constexpr int labelBufferSize = 256;

void ShowCancelLabel(uint32_t textId) {
    char label[labelBufferSize];
    if (PIZLoadString(moduleInstance, textId, label, labelBufferSize) != 0) {
        SetDlgItemTextA(Module().dialog.activeDialog, cancelItem, label);
    }
}

// The Cancel button's label follows the Alt key, changed only on its transitions.
void FollowAltKey() {
    const bool altDown = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
    if (altDown && !Module().dialog.resetMode) {
        Module().dialog.resetMode = true;
        ShowCancelLabel(resetLabelText);
    } else if (!altDown && Module().dialog.resetMode) {
        Module().dialog.resetMode = false;
        ShowCancelLabel(cancelLabelText);
    }
}

bool IsItem(HWND window, int item) {
    return window == GetDlgItem(Module().dialog.activeDialog, item);
}

} // namespace

int InstallMessageHook() {
    if (Module().dialog.messageHook != nullptr) {
        return 0;
    }
    Module().dialog.messageHook =
        InstallHook(WH_MSGFILTER, &MessageFilterHook, moduleInstance, GetCurrentThreadId());
    return Module().dialog.messageHook != nullptr ? 1 : -1;
}

void RemoveMessageHook() {
    if (Module().dialog.messageHook != nullptr) {
        RemoveHook(Module().dialog.messageHook);
        Module().dialog.messageHook = nullptr;
        Module().dialog.activeDialog = nullptr;
    }
}

LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    // Only messages of the dialog's own loop that are meant for one of its controls: the true
    // parent, since an owned window (a message box) reports its owner as its parent too.
    if (code == dialogLoopCode && Module().dialog.activeDialog != nullptr && message != nullptr &&
        GetAncestor(message->hwnd, GA_PARENT) == Module().dialog.activeDialog) {
        FollowAltKey();
        if (isWin32s) {
            Module().dialog.aimedAtButton =
                IsItem(message->hwnd, okItem) || IsItem(message->hwnd, cancelItem) ||
                IsItem(message->hwnd, zoomInItem) || IsItem(message->hwnd, zoomOutItem);
        }
        Module().dialog.aimedAtCancel = IsItem(message->hwnd, cancelItem);
    }
    return CallNextHookEx(Module().dialog.messageHook, code, wParam, lParam);
}
