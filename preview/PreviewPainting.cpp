/*
 * Draws the parts of the preview that do not come from the host: the placeholder text and the
 * frame around the image. DrawImageFrame works out the frame from the current view size and stores
 * it in previewState; EraseImageFrame paints over that stored frame, so it must run before the
 * next draw replaces it. The placeholder first sets the view size to the whole preview area, so
 * the same frame code encloses all of it.
 */
#include "preview/PreviewPainting.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "pixels/PreviewGeometry.h"
#include "resources/ResourceIds.h"
#include "state/FilterGlobals.h"
#include "state/ModuleInstance.h"
#include "state/PreviewState.h"
#include "state/WindowObjects.h"
#include "ui/DialogPainting.h"

namespace {

constexpr int32_t placeholderTextSize = 499;

} // namespace

unsigned PlaceholderFirstText() {
    // Without the module's globals the callback checks are skipped and the status flags alone
    // choose the text.
    const HostFilterRecord* record =
        currentGlobals != nullptr ? FilterRecordOf(currentGlobals) : nullptr;
    if (previewState.previewMemoryShort) {
        return memoryShortText;
    }
    if (record != nullptr && record->displayProc == nullptr) {
        return noDisplayProcText;
    }
    if (record != nullptr && record->advanceStateProc == nullptr) {
        return noAdvanceStateText;
    }
    if (previewState.previewHostFailed) {
        return hostFailedText;
    }
    return memoryShortText;
}

namespace {

void FrameOnDialog(HWND control, HBRUSH brush) {
    HWND dialog = GetParent(control);
    const PreviewFrame& frame = previewState.imageFrame;
    const RECT rect{frame.left, frame.top, frame.right, frame.bottom};
    HDC dc = GetDC(dialog);
    FrameRect(dc, &rect, brush);
    ReleaseDC(dialog, dc);
}

} // namespace

void PaintPlaceholder(HWND control) {
    PreviewState& state = previewState;
    if (state.previewEnabled) {
        return;
    }
    const uint32_t firstText = PlaceholderFirstText();
    state.viewPixelWidth = state.previewWidth;
    state.viewPixelHeight = state.previewHeight;

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control, &paint);
    FillBackground(control, dc, GetSysColor(COLOR_BTNFACE));
    DrawImageFrame(control);
    RECT client;
    GetClientRect(control, &client);
    const int16_t width = int16_t(client.right - client.left - 2);
    const int16_t height = int16_t(client.bottom - client.top - 12);
    // A quarter, half and three quarters of the usable height: a client height of 112 leaves 100,
    // so the lines start at 25, 50 and 75.
    const int32_t rows[3] = {height / 4, height / 2, (3 * height) / 4};
    for (uint32_t line = 0; line < 3; ++line) {
        char text[placeholderTextSize] = {};
        // The three lines have consecutive string ids. One that fails to load is drawn empty and
        // the others still appear.
        if (PIZLoadString(moduleInstance, firstText + line, text, placeholderTextSize) == 0) {
            text[0] = '\0';
        }
        const int length = int(strnlen(text, placeholderTextSize - 1));
        SIZE extent{0, 0};
        GetTextExtentPoint32A(dc, text, length, &extent);
        // A 150-pixel line in a 200-pixel width starts 25 pixels in; a line wider than the area
        // starts at the left edge.
        const int32_t x = client.left + std::max<int32_t>(0, (width - extent.cx) / 2);
        ExtTextOutA(dc, x, client.top + rows[line], 0, nullptr, text, UINT(length), nullptr);
    }
    EndPaint(control, &paint);
}

void DrawImageFrame(HWND control) {
    PreviewState& state = previewState;
    const int16_t offsetY = CentringOffset(state.previewHeight, state.viewPixelHeight);
    const int16_t offsetX = CentringOffset(state.previewWidth, state.viewPixelWidth);
    RECT rect;
    GetWindowRect(control, &rect);
    rect.top += offsetY;
    rect.left += offsetX;
    rect.bottom = rect.top + std::min(state.previewHeight, state.viewPixelHeight) + 2;
    // The 2 extra pixels hold the frame's own line on both sides: a 120-pixel view in a 200-pixel
    // area gets a 122-pixel frame.
    rect.right = rect.left + std::min(state.previewWidth, state.viewPixelWidth) + 2;
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    HWND dialog = GetParent(control);
    ScreenToClient(dialog, &corners[0]);
    ScreenToClient(dialog, &corners[1]);
    state.imageFrame = PreviewFrame{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    FrameOnDialog(control, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void EraseImageFrame(HWND control) {
    // Unlike the stock black brush, this one is created here and has to be deleted after use.
    HBRUSH brush = MakeSolidBrush(GetSysColor(COLOR_BTNFACE));
    FrameOnDialog(control, brush);
    DeleteWindowObject(WindowObjectKind::brush, brush);
}
