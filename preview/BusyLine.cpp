/*
 * Draws or erases a one-pixel line near the bottom of the zoom text control, with the shown flag
 * in previewState deciding which comes next.
 */
#include "preview/BusyLine.h"

#include "preview/PreviewState.h"

HWND zoomTextControl = nullptr;

void DrawBusyLine(COLORREF colour) {
    if (zoomTextControl == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(zoomTextControl, &client);
    HDC dc = GetDC(zoomTextControl);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, client.left + 7, client.bottom - 2, nullptr);
    LineTo(dc, client.right - 7, client.bottom - 2);
    // The pen must be out of the device context before it is deleted.
    SelectObject(dc, previous);
    DeleteObject(pen);
    ReleaseDC(zoomTextControl, dc);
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
