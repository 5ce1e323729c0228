// CentreDialog and CenterWindow: a window centred on its owner, or on the work area of its
// screen when it has no visible owner, and always kept inside that work area.
#include <windows.h>

#include <algorithm>

#include "contract/UtilityLibrary.h"

namespace {

// CenterWindow's placement bits.
constexpr int32_t centreHorizontally = 0x1;
constexpr int32_t centreVertically = 0x2;
constexpr int32_t onOwner = 0x100;
static_assert(CentreOnOwner == (onOwner | centreVertically | centreHorizontally));

RECT WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return monitor.rcWork;
    }
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

int32_t Centre(HWND window, int32_t placement) {
    RECT frame{};
    if (window == nullptr || !GetWindowRect(window, &frame)) {
        return 0;
    }
    const RECT work = WorkAreaOf(window);
    RECT around = work;
    HWND owner = GetWindow(window, GW_OWNER);
    if ((placement & onOwner) != 0 && owner != nullptr && IsWindowVisible(owner) &&
        !IsIconic(owner)) {
        GetWindowRect(owner, &around);
    }
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    LONG x = frame.left;
    LONG y = frame.top;
    if ((placement & centreHorizontally) != 0) {
        x = around.left + (around.right - around.left - width) / 2;
    }
    if ((placement & centreVertically) != 0) {
        y = around.top + (around.bottom - around.top - height) / 2;
    }
    // An owner near the screen's edge must not push the window out of sight.
    x = std::max(work.left, std::min(x, work.right - width));
    y = std::max(work.top, std::min(y, work.bottom - height));
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 1
               : 0;
}

} // namespace

extern "C" {

int32_t HOST_CALL CentreDialog(void* dialog) {
    return Centre(static_cast<HWND>(dialog), CentreOnOwner);
}

int32_t HOST_CALL CenterWindow(void* window, int32_t placement) {
    return Centre(static_cast<HWND>(window), placement);
}
}
