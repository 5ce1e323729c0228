// The main window's view: where the image sits, painting it, the scroll bars, the zoom, and the
// selection dragged with the mouse.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "host/desktop/MainWindowState.h"
#include "host/desktop/ViewComposition.h"

namespace main_window {

namespace {

// Window pixels moved by one click on a scroll arrow; one wheel notch moves three of these.
constexpr int32_t scrollLine = 32;

ViewSize ImageSize(const MainWindowState& state) {
    return ViewSize{state.document.Image().width, state.document.Image().height};
}

std::wstring ModeText(const ImageDescription& image) {
    std::wstring text = image.imageMode == imageModeGrey ? L"Grey" : L"RGB";
    return image.hasTransparency ? text + L" with alpha" : text;
}

// The rectangle spanned by the drag's anchor and the given pixel, in image pixels, with bottom and
// right exclusive. The pointer may be outside the image and is clamped to it. With the anchor at
// row 10, column 20 and the pointer at row 7, column 25, the result is top 7, left 20, bottom 11,
// right 26: 4 rows by 6 columns, both end pixels included.
AreaRect DragRectangle(const MainWindowState& state, int32_t column, int32_t row) {
    const veltane::host::Image8& image = state.document.Image();
    column = std::clamp(column, 0, image.width - 1);
    row = std::clamp(row, 0, image.height - 1);
    return AreaRect{std::min(row, state.anchorRow), std::min(column, state.anchorColumn),
                    std::max(row, state.anchorRow) + 1, std::max(column, state.anchorColumn) + 1};
}

// Gives the wanted offset without limiting it; it may be negative or past the end until
// UpdateScrollBars clamps it. The vertical request names serve the horizontal bar too, since the
// left and right codes have the same values.
int32_t ScrollPosition(int32_t current, int32_t page, WORD request, HWND bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // The thumb position carried by the scroll message has only 16 bits; the track position asked
    // for here has 32, which large zoomed images need.
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(bar, SB_CTL, &info);
    switch (request) {
    case SB_LINEUP:
        return current - scrollLine;
    case SB_LINEDOWN:
        return current + scrollLine;
    case SB_PAGEUP:
        return current - page;
    case SB_PAGEDOWN:
        return current + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        return info.nTrackPos;
    case SB_TOP:
        return 0;
    case SB_BOTTOM:
        // Far past any real end, to be clamped down to the last position; half the maximum leaves
        // room for arithmetic on it.
        return INT32_MAX / 2;
    default:
        return current;
    }
}

// Repaints the whole image area on each call: workspace and hint without an image, otherwise the
// composed view with the selection outline on top.
void PaintImage(MainWindowState& state, HDC dc) {
    const RECT area = ImageArea(state);
    // The square where the two bars meet belongs to neither control, so it is filled here.
    if (state.bars.horizontal && state.bars.vertical) {
        const RECT corner{area.right, area.bottom, area.right + GetSystemMetrics(SM_CXVSCROLL),
                          area.bottom + GetSystemMetrics(SM_CYHSCROLL)};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    const ViewSize size{area.right - area.left, area.bottom - area.top};
    // A window shrunk to nothing leaves no pixels to compose.
    if (size.width <= 0 || size.height <= 0) {
        return;
    }
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    if (!state.document.HasImage()) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_APPWORKSPACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOW));
        RECT text = area;
        DrawTextW(dc, L"Open an image with File > Open (Ctrl+O)", -1, &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    const ViewMapping mapping = CurrentMapping(state);
    // A COLORREF holds blue in the high byte and red in the low one, the reverse of a 32-bit DIB
    // pixel. Red 0x12, green 0x34, blue 0x56 is 0x563412 as a COLORREF and becomes 0x123456 here.
    const uint32_t background = (uint32_t(GetRValue(workspace)) << 16) |
                                (uint32_t(GetGValue(workspace)) << 8) | GetBValue(workspace);
    ComposeView(state.document.Image(), state.document.Description(), mapping, size, background,
                state.canvas);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so the canvas is passed as one unbroken array.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, area.left, area.top, DWORD(size.width), DWORD(size.height), 0, 0, 0,
                      UINT(size.height), state.canvas.data(), &info, DIB_RGB_COLORS);

    // During a drag the document's old selection is hidden. Nothing is outlined until the first
    // mouse move sets dragRect.
    const std::optional<AreaRect> shown =
        state.dragging ? state.dragRect : state.document.Selection();
    if (shown) {
        RECT outline{WindowXOf(mapping, shown->left), WindowYOf(mapping, shown->top),
                     WindowXOf(mapping, shown->right), WindowYOf(mapping, shown->bottom)};
        // The outline is drawn by XOR, and a second drawing over the first would erase it. That
        // works here because the image beneath has just been painted afresh.
        DrawFocusRect(dc, &outline);
    }
}

// The client area above the status bar: the view with its scroll bars.
RECT ViewRect(const MainWindowState& state) {
    RECT client{};
    GetClientRect(state.window, &client);
    RECT bar{};
    if (state.statusBar != nullptr && GetWindowRect(state.statusBar, &bar)) {
        // The status bar can be taller than a very small window; the height then stops at zero
        // instead of going negative.
        client.bottom = std::max<LONG>(client.top, client.bottom - (bar.bottom - bar.top));
    }
    return client;
}

ViewSize SizeOf(const RECT& rect) {
    return ViewSize{rect.right - rect.left, rect.bottom - rect.top};
}

ViewSize BarSize() {
    return ViewSize{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)};
}

} // namespace

// The view, left of and above the scroll bars that show.
RECT ImageArea(const MainWindowState& state) {
    // Depends on state.bars, so after a change of image, zoom or window size LayOutScrollBars must
    // run before this gives the right area.
    RECT area = ViewRect(state);
    const ViewSize size = AreaBeside(SizeOf(area), BarSize(), state.bars);
    area.right = area.left + size.width;
    area.bottom = area.top + size.height;
    return area;
}

void LayOutScrollBars(MainWindowState& state) {
    // Decided from the full view and not from ImageArea, which already leaves out the bars now
    // showing; the outcome does not depend on the previous layout.
    state.bars = state.document.HasImage() ? BarsNeeded(ImageSize(state), SizeOf(ViewRect(state)),
                                                        BarSize(), state.fitToWindow, state.zoom)
                                           : ViewBars{};
    const RECT area = ImageArea(state);
    const ViewSize bar = BarSize();
    MoveWindow(state.horizontalBar, area.left, area.bottom, area.right - area.left, bar.height,
               TRUE);
    MoveWindow(state.verticalBar, area.right, area.top, bar.width, area.bottom - area.top, TRUE);
    // SW_SHOWNA shows a bar without activating it.
    ShowWindow(state.horizontalBar, state.bars.horizontal ? SW_SHOWNA : SW_HIDE);
    ShowWindow(state.verticalBar, state.bars.vertical ? SW_SHOWNA : SW_HIDE);
}

ViewSize AreaSize(const MainWindowState& state) {
    const RECT area = ImageArea(state);
    return ViewSize{area.right - area.left, area.bottom - area.top};
}

Zoom CurrentZoom(const MainWindowState& state) {
    // A fitted zoom is worked out anew on each call and so follows the window's size; state.zoom
    // is ignored until fitting ends.
    return state.fitToWindow ? FitZoom(ImageSize(state), AreaSize(state)) : state.zoom;
}

ViewMapping CurrentMapping(const MainWindowState& state) {
    return MapView(ImageSize(state), AreaSize(state), CurrentZoom(state), state.scrollX,
                   state.scrollY);
}

void UpdateStatus(MainWindowState& state) {
    // Lets the status be set before the bar has been created.
    if (state.statusBar == nullptr) {
        return;
    }
    std::wstring size;
    std::wstring zoom;
    std::wstring selection;
    if (state.document.HasImage()) {
        const veltane::host::Image8& image = state.document.Image();
        size = std::to_wstring(image.width) + L" x " + std::to_wstring(image.height) + L", " +
               ModeText(state.document.Description());
        const int32_t permille = ZoomPermille(CurrentZoom(state));
        // Per mille gives one decimal, left out when it is zero: 125 shows as "12.5%", 1000 as
        // "100%".
        zoom = std::to_wstring(permille / 10) +
               (permille % 10 != 0 ? L"." + std::to_wstring(permille % 10) : L"") + L"%";
        if (const auto& rect = state.document.Selection()) {
            selection = L"Selection " + std::to_wstring(rect->right - rect->left) + L" x " +
                        std::to_wstring(rect->bottom - rect->top) + L" at " +
                        std::to_wstring(rect->left) + L"," + std::to_wstring(rect->top);
        }
    }
    // Texts left empty are sent too, which clears the parts that no longer apply, such as a
    // dropped selection.
    const std::wstring* const texts[] = {&size, &zoom, &selection, &state.message};
    for (int part = 0; part < 4; ++part) {
        SendMessageW(state.statusBar, SB_SETTEXTW, WPARAM(part),
                     reinterpret_cast<LPARAM>(texts[part]->c_str()));
    }
}

// The place where the scroll offsets are brought back into range; code that moves them calls this
// afterwards and need not check limits itself.
void UpdateScrollBars(MainWindowState& state) {
    const ViewMapping mapping = CurrentMapping(state);
    const ViewSize area = AreaSize(state);
    state.scrollX = std::clamp(state.scrollX, 0, mapping.scrollMax.width);
    state.scrollY = std::clamp(state.scrollY, 0, mapping.scrollMax.height);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // Without SIF_DISABLENOSCROLL Windows would hide a bar that has nothing to scroll; showing and
    // hiding is left to LayOutScrollBars.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range is inclusive, and Windows stops the thumb at nMax - nPage + 1. An image shown 1000
    // pixels wide in a 400 pixel area gives 999 - 400 + 1 = 600, where its right edge meets the
    // area's.
    info.nMax = std::max(mapping.shown.width - 1, 0);
    info.nPage = UINT(std::max(area.width, 0));
    info.nPos = state.scrollX;
    SetScrollInfo(state.horizontalBar, SB_CTL, &info, TRUE);
    info.nMax = std::max(mapping.shown.height - 1, 0);
    info.nPage = UINT(std::max(area.height, 0));
    info.nPos = state.scrollY;
    SetScrollInfo(state.verticalBar, SB_CTL, &info, TRUE);
}

void Refresh(MainWindowState& state) {
    SetWindowTextW(state.window, DocumentTitle(state.document).c_str());
    // The order matters: the bars fix the area, the area fixes a fitted zoom and the scroll
    // limits, and the status shows that zoom.
    LayOutScrollBars(state);
    UpdateScrollBars(state);
    UpdateStatus(state);
    // No background erase is asked for, since PaintImage covers the area itself; erasing first
    // would flicker.
    InvalidateRect(state.window, nullptr, FALSE);
}

void SetZoom(MainWindowState& state, bool fit, Zoom zoom) {
    // The centre must be measured while the old zoom, offsets and bars still hold.
    const ViewMapping before = CurrentMapping(state);
    const ViewSize shown = AreaSize(state);
    const double centreX = ImagePositionAt(before.originX, before.zoom, shown.width / 2);
    const double centreY = ImagePositionAt(before.originY, before.zoom, shown.height / 2);
    state.fitToWindow = fit;
    state.zoom = zoom;
    // The point at the centre stays at the centre of the area that the new bars leave.
    LayOutScrollBars(state);
    const ViewSize area = AreaSize(state);
    const Zoom after = CurrentZoom(state);
    // Near an edge the offset that keeps the centre can lie outside the range; Refresh clamps it,
    // and the centre then shifts.
    state.scrollX = ScrollKeeping(centreX, after, area.width / 2);
    state.scrollY = ScrollKeeping(centreY, after, area.height / 2);
    Refresh(state);
}

LRESULT OnPaint(MainWindowState& state) {
    PAINTSTRUCT paint{};
    // BeginPaint also validates the update region; without it Windows would keep sending paint
    // messages.
    const HDC dc = BeginPaint(state.window, &paint);
    PaintImage(state, dc);
    EndPaint(state.window, &paint);
    return 0;
}

LRESULT OnLeftButtonDown(MainWindowState& state, int32_t x, int32_t y) {
    if (state.busy || !state.document.HasImage()) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    const int32_t column = ImageColumnAt(mapping, x);
    const int32_t row = ImageRowAt(mapping, y);
    const veltane::host::Image8& image = state.document.Image();
    // A press beside the image starts no drag, so the anchor is known to lie inside it, as
    // DragRectangle relies on.
    if (column < 0 || row < 0 || column >= image.width || row >= image.height) {
        return 0;
    }
    state.dragging = true;
    state.anchorColumn = column;
    state.anchorRow = row;
    state.dragRect.reset();
    // With the capture, moves and the release still arrive when the pointer leaves the window.
    SetCapture(state.window);
    return 0;
}

LRESULT OnMouseMove(MainWindowState& state, int32_t x, int32_t y) {
    if (!state.dragging) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    state.dragRect = DragRectangle(state, ImageColumnAt(mapping, x), ImageRowAt(mapping, y));
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

LRESULT OnLeftButtonUp(MainWindowState& state, int32_t x, int32_t y) {
    if (!state.dragging) {
        return 0;
    }
    const ViewMapping mapping = CurrentMapping(state);
    // Taken from the release point, not from the last move, and kept in a local because the drag
    // state is cleared next.
    const AreaRect rect = DragRectangle(state, ImageColumnAt(mapping, x), ImageRowAt(mapping, y));
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns.
    state.dragging = false;
    state.dragRect.reset();
    ReleaseCapture();
    // A click without a drag deselects.
    if (rect.bottom - rect.top == 1 && rect.right - rect.left == 1) {
        state.document.Deselect();
    } else {
        state.document.Select(rect);
    }
    Refresh(state);
    return 0;
}

LRESULT OnScroll(MainWindowState& state, HWND bar, WORD request) {
    const ViewSize area = AreaSize(state);
    if (bar == state.horizontalBar) {
        state.scrollX = ScrollPosition(state.scrollX, area.width, request, bar);
    } else if (bar == state.verticalBar) {
        state.scrollY = ScrollPosition(state.scrollY, area.height, request, bar);
    }
    UpdateScrollBars(state);
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

LRESULT OnMouseWheel(MainWindowState& state, int16_t delta, WORD keys) {
    const int32_t steps = delta / WHEEL_DELTA;
    if ((keys & MK_CONTROL) != 0 && !state.busy && state.document.HasImage()) {
        for (int32_t step = 0; step < std::abs(steps); ++step) {
            // Read anew for each notch, since SetZoom has just changed it. The first step out of a
            // fitted view starts from the fitted zoom.
            const Zoom zoom = CurrentZoom(state);
            SetZoom(state, false, steps > 0 ? ZoomInFrom(zoom) : ZoomOutFrom(zoom));
        }
        return 0;
    }
    // Turning the wheel forward is positive and moves towards the top: a delta of 240 is 2 steps,
    // so scrollY drops by 2 * 3 * 32 = 192 pixels.
    state.scrollY -= steps * 3 * scrollLine;
    UpdateScrollBars(state);
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

// Also reached when another window takes the capture in mid-drag: the drag is dropped and the
// document's selection stays as it was.
LRESULT OnCaptureChanged(MainWindowState& state) {
    state.dragging = false;
    state.dragRect.reset();
    InvalidateRect(state.window, nullptr, FALSE);
    return 0;
}

} // namespace main_window
