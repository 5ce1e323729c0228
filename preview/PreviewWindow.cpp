#include "preview/PreviewWindow.h"

#include <algorithm>

#include "dialog/DialogCursors.h"
#include "dialog/DialogPainting.h"
#include "preview/PreviewState.h"

HWND zoomTextControl = nullptr;

namespace {

// Until the live preview paints the image, a paint shows the empty area inside its frame.
LRESULT OnPaint(HWND control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control, &paint);
    FillBackground(control, dc, GetSysColor(COLOR_BTNFACE));
    EndPaint(control, &paint);
    DrawImageFrame(control);
    ValidateRect(control, nullptr);
    SetCursor(arrowCursor);
    return 0;
}

LRESULT OnSetCursor(HWND control, WPARAM wParam, LPARAM lParam) {
    if (previewState.previewEnabled) {
        SetCursor(handCursor);
    }
    return DefWindowProcA(control, WM_SETCURSOR, wParam, lParam);
}

} // namespace

void DrawImageFrame(HWND control) {
    const int16_t offsetY = static_cast<int16_t>(
        std::max(0, (previewState.previewHeight - previewState.viewPixelHeight) / 2));
    const int16_t offsetX = static_cast<int16_t>(
        std::max(0, (previewState.previewWidth - previewState.viewPixelWidth) / 2));
    RECT frame;
    GetWindowRect(control, &frame);
    frame.top += offsetY;
    frame.left += offsetX;
    frame.bottom =
        frame.top + std::min(previewState.previewHeight, previewState.viewPixelHeight) + 2;
    frame.right = frame.left + std::min(previewState.previewWidth, previewState.viewPixelWidth) + 2;

    HWND dialog = GetParent(control);
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    ScreenToClient(dialog, &corners[0]);
    ScreenToClient(dialog, &corners[1]);
    previewState.imageFrame = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};

    const RECT onDialog{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    HDC dc = GetDC(dialog);
    FrameRect(dc, &onDialog, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(dialog, dc);
}

extern "C" LRESULT CALLBACK PreviewWndProc(HWND control, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return OnPaint(control);
    case WM_SETCURSOR:
        return OnSetCursor(control, wParam, lParam);
    default:
        return DefWindowProcA(control, message, wParam, lParam);
    }
}
