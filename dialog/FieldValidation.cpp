/*
 * Turns the text of the Radius and Threshold fields into slider positions in the shared
 * dialogState. While the user types, FieldChanged takes over valid numbers and leaves anything
 * else alone; when the field is left or a button asks for a check, CorrectEntry also repairs bad
 * text. Bounds come from the slider's end positions, so field and slider accept the same range. A
 * new position is stored first, then committed with CommitDialogValues, and the preview is marked
 * with needsUpdate and invalidated.
 */
#include "dialog/FieldValidation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "contract/UtilityLibrary.h"
#include "dialog/DecimalText.h"
#include "dialog/MessageHook.h"
#include "dialog/ParamDialog.h"
#include "resources/ResourceIds.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"
#include "ui/DialogValues.h"

namespace {

constexpr int fieldTextSize = 32;
constexpr int warningTextSize = 500;
constexpr int loadedTextSize = 249;

// A field with its slider and its position in the dialog state.
struct FieldParts {
    int slider;
    int16_t* position;
    int16_t* minPosition;
    int16_t* maxPosition;
};

// Any item other than the Threshold field is taken as Radius, so callers must pass one of the two
// field items.
FieldParts PartsOf(int field) {
    if (field == thresholdFieldItem) {
        return {thresholdSliderItem, &dialogState.thresholdPosition,
                &dialogState.thresholdMinPosition, &dialogState.thresholdMaxPosition};
    }
    return {radiusSliderItem, &dialogState.radiusPosition, &dialogState.radiusMinPosition,
            &dialogState.radiusMaxPosition};
}

void FieldBounds(int field, float& smallest, float& largest) {
    const FieldParts parts = PartsOf(field);
    smallest = ValueOfPosition(*parts.minPosition);
    largest = ValueOfPosition(*parts.maxPosition);
}

void MoveSlider(HWND dialog, int slider, int16_t position) {
    SetSliderPos(GetDlgItem(dialog, slider), position, 1);
}

void InvalidatePreview(HWND dialog) {
    InvalidateRect(GetDlgItem(dialog, previewControlItem), nullptr, TRUE);
}

bool WarningWanted() {
    // A click on Cancel takes the focus from the field before the button's command arrives; the
    // entry is still corrected then, but without a box in the user's way.
    return Module().warningsEnabled && !Module().dialog.aimedAtCancel;
}

// Not a number: the last good value goes back into the field.
void RestoreLastGood(HWND dialog, int field, float smallest, float largest) {
    const FieldParts parts = PartsOf(field);
    const int16_t position = *parts.position;
    // The stored position is left as it is, so nothing is committed and the preview needs no
    // update. The field gets its good text before the warning opens: the box takes the focus, and
    // a check set off by that then finds a valid entry.
    ShowFieldValue(dialog, field, ValueOfPosition(position));
    if (WarningWanted()) {
        ShowRangeWarning(dialog, entryInvalid, smallest, largest);
    }
    MoveSlider(dialog, parts.slider, position);
}

// Out of range: the nearest bound takes effect and goes into the field.
void InsertClosest(HWND dialog, int field, EntryStatus status, float bound, float smallest,
                   float largest) {
    const FieldParts parts = PartsOf(field);
    const int16_t position = PositionOfValue(bound);
    *parts.position = position;
    CommitDialogValues();
    ShowFieldValue(dialog, field, bound);
    previewState.needsUpdate = true;
    if (WarningWanted()) {
        ShowRangeWarning(dialog, status, smallest, largest);
    }
    InvalidatePreview(dialog);
    MoveSlider(dialog, parts.slider, position);
}

// Corrects a bad entry as leaving the field does; a valid one is left to the caller.
EntryStatus CorrectEntry(HWND dialog, int field, float& value) {
    float smallest = 0;
    float largest = 0;
    FieldBounds(field, smallest, largest);
    const EntryStatus status = ParseFieldValue(dialog, field, smallest, largest, value);
    if (status == entryInvalid) {
        RestoreLastGood(dialog, field, smallest, largest);
    } else if (status != entryValid) {
        InsertClosest(dialog, field, status, value, smallest, largest);
    }
    return status;
}

// The whole text a field shows: a short one in place, a longer one in a block of the utility
// library, so that nothing past the first characters escapes the check.
struct FieldText {
    // Points at local or at an allocated block. As it can point into the struct itself, a
    // FieldText must be passed by reference; a copy would still point at the first one's buffer.
    char* text;
    char local[fieldTextSize];
};

bool ReadFieldText(HWND dialog, int field, FieldText& read) {
    // One more for the terminating zero: 31 characters need 32 bytes and fit in local, 32
    // characters need 33 and get a block.
    const int size = std::max(GetWindowTextLengthA(GetDlgItem(dialog, field)) + 1, fieldTextSize);
    read.text = read.local;
    if (size > fieldTextSize) {
        read.text = static_cast<char*>(AllocPointer(size));
        if (read.text == nullptr) {
            return false;
        }
    }
    read.text[0] = '\0';
    GetDlgItemTextA(dialog, field, read.text, size);
    return true;
}

void ReleaseFieldText(FieldText& read) {
    if (read.text != read.local) {
        FreePointer(read.text);
    }
    read.text = nullptr;
}

void AppendText(char* message, const char* text) {
    // strncat adds its terminating zero beyond the count, hence the 1: a message of 40 characters
    // leaves room for 459 more. message must be a buffer of warningTextSize bytes.
    strncat(message, text, warningTextSize - 1 - strlen(message));
}

} // namespace

EntryStatus ParseFieldValue(HWND dialog, int field, float smallest, float largest, float& value) {
    FieldText text{};
    if (!ReadFieldText(dialog, field, text)) {
        return entryInvalid; // no room to read it whole: judged as no number
    }
    double number = 0;
    const bool isNumber = IsDecimalText(text.text);
    if (isNumber) {
        number = strtod(text.text, nullptr);
    }
    ReleaseFieldText(text);
    if (!isNumber) {
        return entryInvalid;
    }
    // Too large for single precision becomes infinite, and so above the largest value.
    EntryStatus status = entryValid;
    value = static_cast<float>(number);
    // With bounds 1 and 10, 0.5 gives 1 and entryBelowMinimum, 12 gives 10 and entryAboveMaximum,
    // and 10 itself stays valid.
    if (value < smallest) {
        value = smallest;
        status = entryBelowMinimum;
    }
    if (value > largest) {
        value = largest;
        status = entryAboveMaximum;
    }
    return status;
}

void FieldChanged(HWND dialog, int field, int slider) {
    // Clears the mark that let this call through, so that the next one comes only after the user
    // edits the text again.
    SendDlgItemMessageA(dialog, field, EM_SETMODIFY, FALSE, 0);
    float smallest = 0;
    float largest = 0;
    FieldBounds(field, smallest, largest);
    float value = 0;
    if (ParseFieldValue(dialog, field, smallest, largest, value) != entryValid) {
        // A half-typed entry is left alone until the field is left.
        SetFocus(GetDlgItem(dialog, field));
        return;
    }
    const FieldParts parts = PartsOf(field);
    const int16_t position = PositionOfValue(value);
    // Going from "5" to "5.0" changes the text but not the position, so the preview is not asked
    // to update again.
    if (position == *parts.position) {
        return;
    }
    *parts.position = position;
    CommitDialogValues();
    MoveSlider(dialog, slider, position);
    previewState.needsUpdate = true;
    InvalidatePreview(dialog);
}

void FieldLeft(HWND dialog, int field, int slider) {
    if (isWin32s && Module().dialog.aimedAtButton) {
        return; // the button's command checks the fields itself
    }
    float value = 0;
    // For a bad entry CorrectEntry has already set the field, the slider and, when out of range,
    // the stored position.
    if (CorrectEntry(dialog, field, value) != entryValid) {
        return;
    }
    const FieldParts parts = PartsOf(field);
    const int16_t position = PositionOfValue(value);
    if (position != *parts.position) {
        *parts.position = position;
        CommitDialogValues();
        previewState.needsUpdate = true;
        InvalidatePreview(dialog);
    }
    MoveSlider(dialog, slider, *parts.position);
}

EntryStatus CheckField(HWND dialog, int field) {
    float value = 0;
    return CorrectEntry(dialog, field, value);
}

bool CheckFields(HWND dialog) {
    // Both results are taken before they are combined; || between the calls would skip Threshold
    // after a bad Radius.
    const EntryStatus radius = CheckField(dialog, radiusFieldItem);
    const EntryStatus threshold = CheckField(dialog, thresholdFieldItem);
    return radius != entryValid || threshold != entryValid;
}

void ShowRangeWarning(HWND dialog, EntryStatus status, float smallest, float largest) {
    char message[warningTextSize] = {};
    char loaded[loadedTextSize] = {};
    if (PIZLoadString(moduleInstance, rangeLineText, loaded, loadedTextSize) != 0) {
        snprintf(message, warningTextSize, loaded, static_cast<double>(smallest),
                 static_cast<double>(largest));
        AppendText(message, "\n");
        // Matches what the caller did: entryInvalid put the last good value back, the two range
        // statuses put in the nearest bound.
        const uint32_t secondLine = status == entryInvalid ? lastGoodValueText : closestValueText;
        if (PIZLoadString(moduleInstance, secondLine, loaded, loadedTextSize) != 0) {
            AppendText(message, loaded);
        }
    } else {
        AppendText(message, "\n");
    }
    char title[loadedTextSize] = {};
    if (PIZLoadString(moduleInstance, filterNameText, title, loadedTextSize) == 0) {
        strcpy(title, "Warning");
    }
    MessageBoxA(dialog, message, title, MB_OK | MB_ICONHAND | MB_TASKMODAL);
}
