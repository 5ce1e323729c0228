/*
 * Handles the messages of the parameter dialog from its opening to its destruction. ParamDlgProc
 * sorts them by kind; the handlers take user input into dialogState, commit it with
 * CommitDialogValues and invalidate the preview, whose timer runs from the end of OnInitDialog
 * until EndWith. Typed text goes through the checks of FieldValidation, while sliders and popups
 * write dialogState directly. OK stores the parameters only after both fields pass, and Cancel
 * either ends the dialog or, in reset mode, reloads the values and keeps it open. The font, the
 * hook's flags and the active dialog are shared through Module().dialog.
 */
#include "dialog/ParamDialog.h"

#include <cstdio>
#include <cstring>

#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/DialogRunner.h"
#include "dialog/FieldValidation.h"
#include "dialog/MessageHook.h"
#include "dialog/ThreeDControls.h"
#include "preview/PreviewBuffers.h"
#include "preview/PreviewTick.h"
#include "preview/PreviewWindow.h"
#include "preview/PreviewZoom.h"
#include "resources/ResourceIds.h"
#include "state/FilterGlobals.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "state/ParamBlock.h"
#include "state/PreviewState.h"
#include "state/WindowObjects.h"
#include "ui/DialogCursors.h"
#include "ui/DialogItems.h"
#include "ui/DialogPainting.h"
#include "ui/DialogValues.h"

namespace {

constexpr int popupTextSize = 500;
constexpr UINT previewTickPeriod = 25; // milliseconds
constexpr DWORD ctl3dAllControls = 0xFFFF;

// The text buffer the popup lines are loaded into.
char popupText[popupTextSize];

HWND Item(HWND dialog, int item) {
    return GetDlgItem(dialog, item);
}

void InvalidatePreview(HWND dialog) {
    InvalidateRect(Item(dialog, previewControlItem), nullptr, TRUE);
}

void MarkChanged(HWND dialog) {
    previewState.needsUpdate = true;
    InvalidatePreview(dialog);
}

// Ends the dialog after releasing the preview's buffers and stopping its timer.
void EndWith(HWND dialog, INT_PTR code) {
    ReleasePreviewBuffers();
    StopTimer(dialog, previewTimer);
    // EndDialog only flags the end; the window is destroyed after the procedure has returned to
    // the modal loop, so WM_DESTROY still comes later.
    EndDialog(dialog, code);
}

// Appends the string table's lines from firstText on, up to the line "0". False when a line
// cannot be loaded.
bool FillPopup(HWND dialog, int popup, uint32_t firstText, int16_t selected) {
    // An entry's place in the list is the index kept in dialogState, so the order of the table's
    // lines matters. With "0" at firstText + 3 the popup gets three entries, 0 to 2. After a
    // failure the lines added so far stay in the popup.
    for (uint32_t id = firstText;; ++id) {
        if (PIZLoadString(moduleInstance, id, popupText, popupTextSize - 1) == 0) {
            return false;
        }
        if (strcmp(popupText, "0") == 0) {
            break;
        }
        SendDlgItemMessageA(dialog, popup, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(popupText));
    }
    SendDlgItemMessageA(dialog, popup, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    return true;
}

// The fields and sliders from the dialog state; opening also sets the sliders' ranges and moves
// them without redrawing.
void ShowSliderValues(HWND dialog, bool opening) {
    const int32_t redraw = opening ? 0 : 1;
    ShowFieldValue(dialog, radiusFieldItem, currentGlobals->radius);
    if (opening) {
        SetSliderRange(Item(dialog, radiusSliderItem), dialogState.radiusMinPosition,
                       dialogState.radiusMaxPosition);
    }
    SetSliderPos(Item(dialog, radiusSliderItem), dialogState.radiusPosition, redraw);
    ShowFieldValue(dialog, thresholdFieldItem, currentGlobals->threshold);
    if (opening) {
        SetSliderRange(Item(dialog, thresholdSliderItem), dialogState.thresholdMinPosition,
                       dialogState.thresholdMaxPosition);
    }
    SetSliderPos(Item(dialog, thresholdSliderItem), dialogState.thresholdPosition, redraw);
}

void MakeZoomOutFont(HWND dialog) {
    LOGFONTA font{};
    font.lfHeight = -1;
    font.lfWidth = 6;
    font.lfWeight = 1000;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_CHARACTER_PRECIS;
    font.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    strcpy(font.lfFaceName, "Tahoma");
    // The button uses the font without owning it, so the handle is kept until OnDestroy deletes
    // it.
    Module().dialog.zoomOutFont = MakeFont(font);
    SendDlgItemMessageA(dialog, zoomOutItem, WM_SETFONT,
                        reinterpret_cast<WPARAM>(Module().dialog.zoomOutFont), FALSE);
}

void StartPreview(HWND dialog) {
    RECT control{};
    GetWindowRect(Item(dialog, previewControlItem), &control);
    StartPreviewState(control.right - control.left, control.bottom - control.top);
}

INT_PTR OnInitDialog(HWND dialog) {
    Module().dialog.zoomTextControl = Item(dialog, zoomLevelTextItem);
    if (Module().dialog.ctl3dSubclassDlgEx != nullptr) {
        Module().dialog.ctl3dSubclassDlgEx(dialog, ctl3dAllControls);
    }
    CentreDialog(dialog);
    LoadParams(currentGlobals);
    if (HWND preview = Item(dialog, previewControlItem)) {
        SetWindowPos(preview, HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    // The order matters: ShowSliderValues reads positions and bounds from dialogState, and
    // FillPopup is given its two indexes, so the loading comes first.
    LoadDialogValues();
    SetSliderBounds();
    ShowSliderValues(dialog, true);
    if (!FillPopup(dialog, qualityPopupItem, qualityFirstText, dialogState.qualityIndex) ||
        !FillPopup(dialog, modePopupItem, modeFirstText, dialogState.modeIndex)) {
        // Neither font nor timer exists yet, so EndWith's StopTimer is left out. EndDialog during
        // WM_INITDIALOG ends the dialog before it is shown.
        ReleasePreviewBuffers();
        EndDialog(dialog, outOfMemoryError);
        return TRUE;
    }
    if (isVersion4OrLater) {
        MakeZoomOutFont(dialog);
    }
    StartPreview(dialog);
    SetCursor(Module().arrowCursor);
    StartTimer(dialog, previewTimer, previewTickPeriod, &PreviewTick);
    Module().warningsEnabled = true;
    return TRUE;
}

void OnOk(HWND dialog) {
    // The press has arrived. On Win32s FieldLeft skips its check while this flag is set, so
    // clearing it lets later focus changes be checked again.
    Module().dialog.aimedAtButton = false;
    if (CheckFields(dialog)) {
        return; // the user sees the corrected entries and confirms again
    }
    StoreParams(currentGlobals, false);
    EndWith(dialog, noError);
}

void OnCancel(HWND dialog) {
    Module().dialog.aimedAtButton = false;
    if (Module().dialog.resetMode) {
        ResetDialogValues(dialog);
    } else {
        EndWith(dialog, userCancelledError);
    }
}

void ZoomCommand(HWND dialog, void (*zoom)(HWND)) {
    // On Win32s FieldLeft has skipped its check for this button, so it is made here, and a
    // corrected entry uses up the click without zooming. Elsewhere the && stops before
    // CheckFields.
    if (!(isWin32s && CheckFields(dialog))) {
        zoom(dialog);
        InvalidatePreview(dialog);
    }
    Module().dialog.aimedAtButton = false;
}

void OnFieldNotification(HWND dialog, int field, int slider, WORD code) {
    // EN_CHANGE also comes when the program sets the text, as ShowFieldValue does. The modify flag
    // is set by typing and cleared by such writes, which keeps slider and reset updates from
    // coming back as user input.
    if (code == EN_KILLFOCUS) {
        FieldLeft(dialog, field, slider);
    } else if (code == EN_CHANGE && SendDlgItemMessageA(dialog, field, EM_GETMODIFY, 0, 0) != 0) {
        FieldChanged(dialog, field, slider);
    }
}

void OnPopupChanged(HWND dialog, int popup, int16_t& index, WORD code) {
    if (code != CBN_SELCHANGE) {
        return;
    }
    const LRESULT selected = SendDlgItemMessageA(dialog, popup, CB_GETCURSEL, 0, 0);
    // CB_ERR is -1, no selection; storing it would leave dialogState with an index that fits no
    // entry.
    if (selected == CB_ERR) {
        return;
    }
    index = static_cast<int16_t>(selected);
    CommitDialogValues();
    MarkChanged(dialog);
}

INT_PTR OnCommand(HWND dialog, WORD item, WORD code) {
    switch (item) {
    case okItem:
        OnOk(dialog);
        break;
    case cancelItem:
        OnCancel(dialog);
        break;
    case zoomOutItem:
        ZoomCommand(dialog, &ZoomOut);
        break;
    case zoomInItem:
        ZoomCommand(dialog, &ZoomIn);
        break;
    case radiusFieldItem:
        OnFieldNotification(dialog, radiusFieldItem, radiusSliderItem, code);
        break;
    case thresholdFieldItem:
        OnFieldNotification(dialog, thresholdFieldItem, thresholdSliderItem, code);
        break;
    case qualityPopupItem:
        OnPopupChanged(dialog, qualityPopupItem, dialogState.qualityIndex, code);
        break;
    case modePopupItem:
        OnPopupChanged(dialog, modePopupItem, dialogState.modeIndex, code);
        break;
    default:
        break;
    }
    return TRUE;
}

// The field follows the slider at every notification; the parameter and the preview only when
// the change has ended.
void SliderMoved(HWND dialog, int field, LPARAM lParam) {
    // The low word is read as signed, so 0xFFFF means -1; the high word tells what kind of
    // notification it is.
    const int16_t position = static_cast<int16_t>(LOWORD(lParam));
    ShowFieldValue(dialog, field, ValueOfPosition(position));
    if (HIWORD(lParam) != SliderChangeEnded) {
        return;
    }
    if (field == radiusFieldItem) {
        dialogState.radiusPosition = position;
    } else {
        dialogState.thresholdPosition = position;
    }
    CommitDialogValues();
    HWND edit = Item(dialog, field);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    MarkChanged(dialog);
}

INT_PTR OnSliderMessage(HWND dialog, WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case radiusSliderItem:
        SliderMoved(dialog, radiusFieldItem, lParam);
        return TRUE;
    case thresholdSliderItem:
        SliderMoved(dialog, thresholdFieldItem, lParam);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR OnSysCommand(HWND dialog, WPARAM command) {
    // Windows uses the low four bits of the command itself, so 0xF063 must also count as SC_CLOSE,
    // 0xF060. Closing ends the dialog even in reset mode, which matters for Alt+F4, where Alt is
    // held.
    if ((command & 0xFFF0) != SC_CLOSE) {
        return FALSE;
    }
    EndWith(dialog, userCancelledError);
    return TRUE;
}

INT_PTR OnActivate(HWND dialog, WPARAM wParam) {
    // Zero means deactivation. The handle is kept then, so the hook goes on knowing the dialog
    // while a message box is in front; RemoveMessageHook clears it.
    if (wParam != 0) {
        Module().dialog.activeDialog = dialog;
    }
    return static_cast<INT_PTR>(wParam);
}

INT_PTR OnDestroy() {
    // The same condition as in OnInitDialog: without it no font was made.
    if (!isVersion4OrLater) {
        return FALSE;
    }
    const BOOL deleted = DeleteWindowObject(WindowObjectKind::font, Module().dialog.zoomOutFont);
    Module().dialog.zoomOutFont = nullptr;
    return deleted;
}

} // namespace

void ShowFieldValue(HWND dialog, int field, float value) {
    char text[32];
    // 5 becomes " 5.0" and 12.34 becomes "12.3". The leading blank can be read back because
    // IsDecimalText skips white space before the number.
    snprintf(text, sizeof text, "%4.1f", static_cast<double>(value));
    SetDlgItemTextA(dialog, field, text);
    UpdateWindow(Item(dialog, field));
}

void ResetDialogValues(HWND dialog) {
    LoadParams(currentGlobals);
    LoadDialogValues();
    ShowSliderValues(dialog, false);
    SendDlgItemMessageA(dialog, qualityPopupItem, CB_SETCURSEL,
                        static_cast<WPARAM>(dialogState.qualityIndex), 0);
    SendDlgItemMessageA(dialog, modePopupItem, CB_SETCURSEL,
                        static_cast<WPARAM>(dialogState.modeIndex), 0);
    MarkChanged(dialog);
}

extern "C" INT_PTR CALLBACK ParamDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This message number is only known at run time, so it cannot be a case label and is tested
    // first.
    if (message == Module().sliderMessage) {
        return OnSliderMessage(dialog, wParam, lParam);
    }
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_SYSCOMMAND:
        return OnSysCommand(dialog, wParam);
    case WM_ACTIVATE:
        return OnActivate(dialog, wParam);
    case WM_DESTROY:
        return OnDestroy();
    case WM_ERASEBKGND:
        return EraseWithButtonFace(dialog, reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return ControlColours(reinterpret_cast<HDC>(wParam));
    default:
        return FALSE;
    }
}
