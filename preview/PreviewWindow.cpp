/*
 * Turns the window messages of the preview control into updates of the shared preview state. A
 * paint runs UpdatePreview and validates the control only when that is finished or deferred. A
 * press enters PanPreview, which keeps its own polling loop until the button is up, moving the
 * view and updating on each new mouse position. It ends by marking the view stale and invalidating
 * the control, so the next paint does the full update.
 */
#include "preview/PreviewWindow.h"

#include "preview/PreviewPainting.h"
#include "preview/PreviewUpdate.h"
#include "preview/PreviewView.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "ui/BusyLine.h"
#include "ui/DialogCursors.h"

namespace {

POINT CursorInClient(HWND control) {
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(control, &point);
    return point;
}

LRESULT OnPaint(const PreviewState& state, HWND control) {
    // An update given up for input keeps the control invalid: the paint comes back once the
    // queue is empty, that is when the dialog is idle again.
    const bool finished = state.updateDeferred || UpdatePreview(GetParent(control));
    // A set updateDeferred skips UpdatePreview and still validates, so WM_PAINT does not keep
    // coming back while the update waits.
    if (finished) {
        ValidateRect(control, nullptr);
    }
    SetCursor(Module().arrowCursor);
    ToggleBusyLine(true);
    return 0;
}

LRESULT OnSetCursor(const PreviewState& state, HWND control, WPARAM wParam, LPARAM lParam) {
    if (state.previewEnabled) {
        SetCursor(Module().handCursor);
    }
    return DefWindowProcA(control, WM_SETCURSOR, wParam, lParam);
}

LRESULT OnButtonDown(const PreviewState& state, HWND control, WPARAM wParam, LPARAM lParam) {
    if (state.previewEnabled) {
        PanPreview(control);
    }
    return DefWindowProcA(control, WM_LBUTTONDOWN, wParam, lParam);
}

} // namespace

void PanPreview(HWND control) {
    PreviewState& state = previewState;
    if (!state.previewEnabled) {
        return;
    }
    // At the largest reduction without magnification a press starts no drag; it only asks for a
    // paint when the view is stale.
    if (state.reduction == state.maxReduction && state.magnification == 1) {
        if (state.needsUpdate) {
            InvalidateRect(control, nullptr, FALSE);
        }
        return;
    }
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the one to watch for
    // a logical left press is the right one.
    const int watched = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    HWND dialog = GetParent(control);
    SetCapture(control);
    const POINT start = CursorInClient(control);
    const int32_t startX = CentreOf(state.viewRect.left, state.viewRect.right);
    const int32_t startY = CentreOf(state.viewRect.top, state.viewRect.bottom);
    POINT last{};
    // Forces the first pass even if the mouse has not moved; comparing with the zeroed last alone
    // would skip a press at (0, 0).
    bool first = true;
    do {
        SetCursor(Module().handCursor);
        const POINT now = CursorInClient(control);
        if (first || now.x != last.x || now.y != last.y) {
            first = false;
            last = now;
            const int32_t dx = start.x - now.x;
            const int32_t dy = start.y - now.y;
            // The offset is taken from the press point and the starting centre, so rounding does
            // not add up over the drag. At reduction 4, a move 10 pixels to the right gives dx =
            // -10 and a centre 40 image pixels further left; at magnification 4 it gives -10 / 4 =
            // -2.
            CentreView(startX + dx * state.reduction / state.magnification,
                       startY + dy * state.reduction / state.magnification,
                       state.viewRect.right - state.viewRect.left,
                       state.viewRect.bottom - state.viewRect.top);
            ComputeViewPixels(state.reduction > 1 ? viewScalingReduce : viewScalingMagnify);
            state.panning = true;
            state.needsUpdate = true;
            // The result can be ignored here, because the full update requested after the loop
            // covers an update that was given up.
            UpdatePreview(dialog);
        }
    } while ((GetAsyncKeyState(watched) & 0x8000) != 0);
    state.needsUpdate = true;
    state.panning = false;
    InvalidateRect(control, nullptr, FALSE);
    ReleaseCapture();
}

extern "C" LRESULT CALLBACK PreviewWndProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        return OnPaint(previewState, window);
    case WM_SETCURSOR:
        return OnSetCursor(previewState, window, wParam, lParam);
    case WM_LBUTTONDOWN:
        return OnButtonDown(previewState, window, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
