/*
 * Draws a thin line near the bottom of the zoom text control and switches it between black and the
 * button face colour. ToggleBusyLine keeps the shown state in previewState, so repeated calls make
 * the line blink.
 */
#include "ui/BusyLine.h"

#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "state/WindowObjects.h"

void DrawBusyLine(COLORREF colour) {
    if (Module().dialog.zoomTextControl == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(Module().dialog.zoomTextControl, &client);
    HDC dc = GetDC(Module().dialog.zoomTextControl);
    HPEN pen = MakePen(PS_SOLID, 1, colour);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, client.left + 7, client.bottom - 2, nullptr);
    LineTo(dc, client.right - 7, client.bottom - 2);
    // The previous pen goes back first, because a pen still selected into a device context cannot
    // be deleted.
    SelectObject(dc, previous);
    DeleteWindowObject(WindowObjectKind::pen, pen);
    ReleaseDC(Module().dialog.zoomTextControl, dc);
}

void ToggleBusyLine(bool erase) {
    if (erase || previewState.busyLineShown) {
        DrawBusyLine(GetSysColor(COLOR_BTNFACE));
        previewState.busyLineShown = false;
    } else {
        DrawBusyLine(RGB(0, 0, 0));
        previewState.busyLineShown = true;
    }
}
