// What a typed Radius or Threshold means, when it takes effect, and how a bad entry is
// corrected and explained.
#pragma once

#include <cstdint>

#include <windows.h>

enum EntryStatus : int16_t {
    entryValid = 1,
    entryInvalid = 0,
    entryBelowMinimum = -1,
    entryAboveMaximum = -2,
};

// Parses the field's whole text, however long; writes the value (clamped to the bounds) unless
// the text is not a number.
EntryStatus ParseFieldValue(HWND dialog, int field, float smallest, float largest, float& value);

// EN_CHANGE of a field the user modified: a valid number takes effect at once.
void FieldChanged(HWND dialog, int field, int slider);
// EN_KILLFOCUS: a bad entry is corrected, with a warning unless the user went for Cancel.
void FieldLeft(HWND dialog, int field, int slider);
// The check OK makes (and the zoom buttons on Win32s): as leaving the field.
EntryStatus CheckField(HWND dialog, int field);
// Checks Radius, then Threshold, always both; true when either entry was not valid as typed.
bool CheckFields(HWND dialog);

// The warning box for a corrected entry, owned by the dialog.
void ShowRangeWarning(HWND dialog, EntryStatus status, float smallest, float largest);
