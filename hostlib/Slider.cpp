// The slider window class that RegisterSlider provides to a module's dialogs: a channel with a
// thumb, moved by dragging, by clicks and by the arrow, page, Home and End keys. Every move is
// reported to the dialog with the registered message; the end of a change (mouse or key
// released) with SliderChangeEnded.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "contract/UtilityLibrary.h"
#include "hostlib/ExpressDialog.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

// RegisterWindowMessageA gives one number per string for the whole session, so a dialog can only
// match these reports through the number RegisterSlider hands out.
constexpr char notifyMessageName[] = "PluginSliderNotify";
// Odd on purpose of the arithmetic: 11 / 2 = 5 pixels lie on each side of the centre pixel.
constexpr int thumbWidth = 11;
constexpr int channelHeight = 4;

// Notification codes while a change goes on, in the manner of the common trackbar.
enum SliderCode : uint16_t {
    lineDown = 0,
    lineUp = 1,
    pageDown = 2,
    pageUp = 3,
    thumbTrack = 5,
    toTop = 6,
    toBottom = 7,
};

// Messages of SetSliderRange and SetSliderPos to the slider window.
constexpr UINT setRangeMessage = WM_USER + 1;    // wParam smallest, lParam largest
constexpr UINT setPositionMessage = WM_USER + 2; // wParam redraw, lParam position

std::atomic<bool> failSliderRegistration{false};
// Stays 0 until RegisterSlider succeeds, and Notify sends nothing while it is 0.
std::atomic<UINT> notifyMessage{0};

// One per slider window, created at WM_NCCREATE, reached through the window's extra bytes and
// deleted at WM_NCDESTROY. The handlers keep smallest <= position <= largest.
struct SliderState {
    int32_t smallest = 0;
    int32_t largest = 100;
    int32_t position = 0;
    bool dragging = false;
    bool keyChanging = false; // a key moved the thumb and is not yet released
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has cleared it, so the
// window procedure tests the result before using it.
SliderState* StateOf(HWND window) {
    return reinterpret_cast<SliderState*>(GetWindowLongPtrW(window, 0));
}

// std::clamp requires smallest <= largest; OnSetRange guarantees that by ordering its two
// arguments.
int32_t Clamped(const SliderState& state, int32_t position) {
    return std::clamp(position, state.smallest, state.largest);
}

// The channel's usable stretch, in client x coordinates of the thumb's centre.
void Track(HWND window, int& left, int& right) {
    RECT client{};
    GetClientRect(window, &client);
    // In a client 100 pixels wide the centre runs from 6 to 93, which leaves the thumb one pixel
    // clear of both edges. The max keeps right from falling below left in a very narrow window.
    left = client.left + thumbWidth / 2 + 1;
    right = std::max(left, int(client.right) - thumbWidth / 2 - 2);
}

int ThumbCentre(HWND window, const SliderState& state) {
    int left = 0;
    int right = 0;
    Track(window, left, right);
    const int32_t span = state.largest - state.smallest;
    // A range with equal ends has nothing to divide by; the thumb then rests at the left.
    if (span <= 0) {
        return left;
    }
    // The product is formed in 64 bits because a large range times the pixel width can exceed 32.
    // With range 0 to 100 and a track from 6 to 93, position 50 lands at 6 + 50 * 87 / 100 = 49.
    return left + int(int64_t(state.position - state.smallest) * (right - left) / span);
}

int32_t PositionAt(HWND window, const SliderState& state, int x) {
    int left = 0;
    int right = 0;
    Track(window, left, right);
    // Without any travel the division below would be by zero.
    if (right <= left) {
        return state.smallest;
    }
    const int64_t span = state.largest - state.smallest;
    const int64_t offset = std::clamp(x, left, right) - left;
    // Adding half the divisor rounds to the nearest position: on a track from 6 to 93 with range 0
    // to 100, x = 50 gives (44 * 100 + 43) / 87 = 51. When there are fewer pixels than positions,
    // the mouse skips some of them and the arrow keys reach those.
    return Clamped(state,
                   state.smallest + int32_t((offset * span + (right - left) / 2) / (right - left)));
}

void Notify(HWND window, const SliderState& state, uint16_t code) {
    HWND dialog = GetParent(window);
    const UINT message = notifyMessage;
    if (dialog != nullptr && message != 0) {
        // SendMessageW returns only after the dialog has handled the report. The position travels
        // as a signed 16-bit low word, so -5 arrives as 0xFFFB and the receiver must sign-extend
        // it; the code is the high word.
        SendMessageW(dialog, message, MAKEWPARAM(GetDlgCtrlID(window), 0),
                     MAKELPARAM(uint16_t(int16_t(state.position)), code));
    }
}

// Moves the thumb; reports the move when it changed the position or the code asks for it.
void MoveTo(HWND window, SliderState& state, int32_t position, uint16_t code) {
    const int32_t clamped = Clamped(state, position);
    if (clamped != state.position) {
        state.position = clamped;
        InvalidateRect(window, nullptr, TRUE);
    }
    // Sent even if clamping left the position as it was, for instance for an arrow key at the end
    // of the range. OnMouseMove does its own filtering for that reason.
    Notify(window, state, code);
}

// Paints back to front: background, channel, thumb, focus frame. The background fill is needed
// because WM_ERASEBKGND is answered without erasing.
void OnPaint(HWND window, SliderState& state) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const int middle = (client.top + client.bottom) / 2;
    int left = 0;
    int right = 0;
    Track(window, left, right);
    // Reaches half a thumb beyond the track at both ends, so it lines up with the thumb's outer
    // edges in the extreme positions.
    RECT channel{left - thumbWidth / 2, middle - channelHeight / 2, right + thumbWidth / 2 + 1,
                 middle + channelHeight / 2};
    DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    const int centre = ThumbCentre(window, state);
    RECT thumb{centre - thumbWidth / 2, client.top + 2, centre + thumbWidth / 2 + 1,
               client.bottom - 2};
    FillRect(dc, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
    // DrawFocusRect inverts pixels, so it must come once, over a freshly filled background; a
    // second call would remove the frame.
    if (GetFocus() == window) {
        RECT focus = client;
        DrawFocusRect(dc, &focus);
    }
    EndPaint(window, &paint);
}

void OnButtonDown(HWND window, SliderState& state, int x) {
    SetFocus(window);
    // Capture keeps the mouse messages coming when the pointer leaves the window during a drag. A
    // plain click already moves the thumb to the pointer.
    SetCapture(window);
    state.dragging = true;
    MoveTo(window, state, PositionAt(window, state, x), thumbTrack);
}

void OnMouseMove(HWND window, SliderState& state, int x) {
    if (state.dragging) {
        const int32_t position = PositionAt(window, state, x);
        // Several pixels may map to one position; without this test each of them would send the
        // dialog a repeated report.
        if (position != state.position) {
            MoveTo(window, state, position, thumbTrack);
        }
    }
}

// The drag ends when the button is released or the capture is lost.
void EndDrag(HWND window, SliderState& state) {
    // WM_LBUTTONUP reaches this twice, first through the WM_CAPTURECHANGED that ReleaseCapture
    // sends and then directly. Clearing the flag before notifying makes the second call do
    // nothing, so the dialog hears of one end per drag.
    if (state.dragging) {
        state.dragging = false;
        Notify(window, state, SliderChangeEnded);
    }
}

bool OnKeyDown(HWND window, SliderState& state, WPARAM key) {
    // A page is a tenth of the range but at least 1: 0 to 100 gives 10, while 0 to 5 would give 0
    // and leave the page keys without effect.
    const int32_t page = std::max<int32_t>(1, (state.largest - state.smallest) / 10);
    switch (key) {
    case VK_LEFT:
    case VK_DOWN:
        MoveTo(window, state, state.position - 1, lineDown);
        break;
    case VK_RIGHT:
    case VK_UP:
        MoveTo(window, state, state.position + 1, lineUp);
        break;
    case VK_PRIOR:
        MoveTo(window, state, state.position + page, pageUp);
        break;
    case VK_NEXT:
        MoveTo(window, state, state.position - page, pageDown);
        break;
    case VK_HOME:
        MoveTo(window, state, state.smallest, toTop);
        break;
    case VK_END:
        MoveTo(window, state, state.largest, toBottom);
        break;
    default:
        return false;
    }
    // A held key repeats WM_KEYDOWN, so the flag collects all those moves into one change that
    // OnKeyUp ends.
    state.keyChanging = true;
    return true;
}

void OnKeyUp(HWND window, SliderState& state) {
    // Does not look at which key was released: the first release after a move ends the change.
    if (state.keyChanging) {
        state.keyChanging = false;
        Notify(window, state, SliderChangeEnded);
    }
}

void OnSetRange(HWND window, SliderState& state, int32_t smallest, int32_t largest) {
    // Accepts the ends in either order, so 100 and 0 give 0 to 100. A position outside the new
    // range is pulled to its nearer end without a report to the dialog.
    state.smallest = std::min(smallest, largest);
    state.largest = std::max(smallest, largest);
    state.position = Clamped(state, state.position);
    InvalidateRect(window, nullptr, TRUE);
}

void OnSetPosition(HWND window, SliderState& state, int32_t position, bool redraw) {
    // Changes made by the module are not notified, so a dialog may set the position while handling
    // a report without causing another.
    state.position = Clamped(state, position);
    InvalidateRect(window, nullptr, TRUE);
    if (redraw) {
        // Paints at once; otherwise the new position shows with the next WM_PAINT.
        UpdateWindow(window);
    }
}

LRESULT CALLBACK SliderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new SliderState));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages that arrive before the state exists, or after it is gone, get the default
    // treatment.
    SliderState* state = StateOf(window);
    if (state == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The cast through short keeps the sign: with the mouse captured, a pointer 5 pixels left of
    // the window arrives as 0xFFFB and must become -5.
    const int x = short(LOWORD(lParam));
    switch (message) {
    case WM_NCDESTROY:
        delete state;
        // Clearing the slot makes StateOf return null for any later message instead of a deleted
        // state.
        SetWindowLongPtrW(window, 0, 0);
        return 0;
    case WM_PAINT:
        OnPaint(window, *state);
        return 0;
    case WM_ERASEBKGND:
        return 1; // painting covers the whole client area
    case WM_GETDLGCODE:
        // Without this answer the dialog manager would use the arrow keys to move the focus
        // between controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(window, *state, x);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(window, *state, x);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == window) {
            ReleaseCapture(); // WM_CAPTURECHANGED ends the drag
        }
        EndDrag(window, *state);
        return 0;
    case WM_CAPTURECHANGED:
        EndDrag(window, *state);
        return 0;
    case WM_KEYDOWN:
        if (OnKeyDown(window, *state, wParam)) {
            return 0;
        }
        break;
    case WM_KEYUP:
        OnKeyUp(window, *state);
        return 0;
    case setRangeMessage:
        // The low 32 bits restore the signed values that SetSliderRange widened, so negative ends
        // survive the trip.
        OnSetRange(window, *state, int32_t(wParam), int32_t(lParam));
        return 0;
    case setPositionMessage:
        OnSetPosition(window, *state, int32_t(lParam), wParam != 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

extern "C" {

// Returns 1 on success and 0 on failure; messageNumber is written only on success.
int32_t HOST_CALL RegisterSlider(void* moduleInstance, uint32_t* messageNumber) {
    if (failSliderRegistration || moduleInstance == nullptr || messageNumber == nullptr) {
        return 0;
    }
    const UINT message = RegisterWindowMessageA(notifyMessageName);
    if (message == 0) {
        return 0;
    }
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SliderWindowProc;
    // Room for the one pointer that StateOf reads at offset 0; the system zeroes it for each new
    // window.
    windowClass.cbWndExtra = sizeof(SliderState*);
    windowClass.hInstance = static_cast<HINSTANCE>(moduleInstance);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = sliderClassName;
    // An existing class counts as success, so a module may register repeatedly.
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return 0;
    }
    notifyMessage = message;
    *messageNumber = message;
    return 1;
}

void HOST_CALL UnRegisterSlider(void* moduleInstance) {
    if (moduleInstance != nullptr) {
        // The system refuses while windows of the class exist. notifyMessage is kept, so sliders
        // of other modules go on reporting.
        UnregisterClassW(sliderClassName, static_cast<HINSTANCE>(moduleInstance));
    }
}

void HOST_CALL SetSliderRange(void* slider, int32_t smallest, int32_t largest) {
    if (slider != nullptr) {
        SendMessageW(static_cast<HWND>(slider), setRangeMessage, WPARAM(smallest), LPARAM(largest));
    }
}

void HOST_CALL SetSliderPos(void* slider, int16_t position, int32_t redraw) {
    if (slider != nullptr) {
        // Widening the 16-bit position keeps its sign, which the window procedure recovers from
        // lParam.
        SendMessageW(static_cast<HWND>(slider), setPositionMessage, WPARAM(redraw != 0),
                     LPARAM(position));
    }
}

void HOST_CALL PluginTestFailSliderRegistration(int32_t fail) {
    failSliderRegistration = fail != 0;
}
}

void ResetSliderTestState() {
    // Leaves notifyMessage alone, so sliders already open still report after a test reset.
    failSliderRegistration = false;
}
