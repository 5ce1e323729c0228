/*
 * Keeps the dialog's background brush and answers its colour and erase messages. ControlColours
 * returns the brush that UpdateBackgroundBrush stored, so that must run first.
 */
#include "ui/DialogPainting.h"

#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "state/WindowObjects.h"

void UpdateBackgroundBrush(bool release) {
    if (Module().dialog.backgroundBrush != nullptr) {
        DeleteWindowObject(WindowObjectKind::brush, Module().dialog.backgroundBrush);
        // Cleared so that a second release does not delete the same brush again.
        Module().dialog.backgroundBrush = nullptr;
    }
    if (!release) {
        Module().dialog.backgroundBrush =
            MakeSolidBrush(GetSysColor(isWindows9x ? COLOR_BTNFACE : COLOR_WINDOW));
    }
}

void FillBackground(HWND window, HDC dc, COLORREF colour) {
    RECT client;
    GetClientRect(window, &client);
    SetBkColor(dc, colour);
    // An opaque output of no characters fills the rectangle with the background colour.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, "", 0, nullptr);
}

INT_PTR ControlColours(HDC dc) {
    if (!isWindows9x) {
        return 0;
    }
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    // The system does not free a brush returned here; the session still owns it.
    return reinterpret_cast<INT_PTR>(Module().dialog.backgroundBrush);
}

INT_PTR EraseWithButtonFace(HWND window, HDC dc) {
    if (!isWindows9x) {
        return 0;
    }
    FillBackground(window, dc, GetSysColor(COLOR_BTNFACE));
    // Nonzero tells the system that the background is already erased.
    return 1;
}
