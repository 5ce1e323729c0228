#include "dialog/MessageHook.h"

#include "contract/UtilityLibrary.h"
#include "dialog/DialogItems.h"
#include "entry/ModuleInstance.h"
#include "entry/OperatingSystemFlags.h"
#include "resources/ResourceIds.h"

HHOOK messageHook = nullptr;
HWND activeDialog = nullptr;
bool resetMode = false;
bool aimedAtCancel = false;
bool aimedAtButton = false;

namespace {

constexpr int dialogLoopCode = 0; // MSGF_DIALOGBOX: a message of a dialog's own modal loop
constexpr int labelBufferSize = 256;

void ShowCancelLabel(uint32_t textId) {
    char label[labelBufferSize];
    if (PIZLoadString(moduleInstance, textId, label, labelBufferSize) != 0) {
        SetDlgItemTextA(activeDialog, cancelItem, label);
    }
}

// The Cancel button's label follows the Alt key, changed only on its transitions.
void FollowAltKey() {
    const bool altDown = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
    if (altDown && !resetMode) {
        resetMode = true;
        ShowCancelLabel(resetLabelText);
    } else if (!altDown && resetMode) {
        resetMode = false;
        ShowCancelLabel(cancelLabelText);
    }
}

bool IsItem(HWND window, int item) {
    return window == GetDlgItem(activeDialog, item);
}

} // namespace

int InstallMessageHook() {
    if (messageHook != nullptr) {
        return 0;
    }
    messageHook =
        SetWindowsHookExA(WH_MSGFILTER, &MessageFilterHook, moduleInstance, GetCurrentThreadId());
    return messageHook != nullptr ? 1 : -1;
}

void RemoveMessageHook() {
    if (messageHook != nullptr) {
        UnhookWindowsHookEx(messageHook);
        messageHook = nullptr;
        activeDialog = nullptr;
    }
}

LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = reinterpret_cast<const MSG*>(lParam);
    // Only messages of the dialog's own loop that are meant for one of its controls: the true
    // parent, since an owned window (a message box) reports its owner as its parent too.
    if (code == dialogLoopCode && activeDialog != nullptr && message != nullptr &&
        GetAncestor(message->hwnd, GA_PARENT) == activeDialog) {
        FollowAltKey();
        if (isWin32s) {
            aimedAtButton = IsItem(message->hwnd, okItem) || IsItem(message->hwnd, cancelItem) ||
                            IsItem(message->hwnd, zoomInItem) || IsItem(message->hwnd, zoomOutItem);
        }
        aimedAtCancel = IsItem(message->hwnd, cancelItem);
    }
    return CallNextHookEx(messageHook, code, wParam, lParam);
}
