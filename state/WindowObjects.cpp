/*
 * Pairs each system call that makes or releases a window object with an entry in the module's
 * ledger. Makers pass their result through Made, releasers through Released, and both return the
 * system's answer unchanged.
 */
#include "state/WindowObjects.h"

#include "state/ModuleState.h"

namespace {

// The kind count is no valid argument: the ledger arrays have exactly that many entries.
int32_t Index(WindowObjectKind kind) {
    return static_cast<int32_t>(kind);
}

// Enters a making in the ledger when it succeeded; hands the result on.
template <typename T> T Made(WindowObjectKind kind, T object) {
    // One test serves handles, class atoms and timer ids alike, since zero or null means failure
    // for each.
    if (object) {
        WindowObjectLedger& ledger = Module().windowObjects;
        ++ledger.live[Index(kind)];
        ++ledger.made[Index(kind)];
    }
    return object;
}

// A refused release leaves the live count unchanged, as the object is not known to be gone.
BOOL Released(WindowObjectKind kind, BOOL released) {
    WindowObjectLedger& ledger = Module().windowObjects;
    if (released) {
        --ledger.live[Index(kind)];
    } else {
        ++ledger.refusedReleases[Index(kind)];
    }
    return released;
}

} // namespace

HBRUSH MakeSolidBrush(COLORREF colour) {
    return Made(WindowObjectKind::brush, CreateSolidBrush(colour));
}

HPEN MakePen(int style, int width, COLORREF colour) {
    return Made(WindowObjectKind::pen, CreatePen(style, width, colour));
}

HFONT MakeFont(const LOGFONTA& description) {
    return Made(WindowObjectKind::font, CreateFontIndirectA(&description));
}

// The kind must be the one the object was made with, or the wrong live count drops. Null returns
// before the ledger is touched, so it is not counted as a refusal.
BOOL DeleteWindowObject(WindowObjectKind kind, HGDIOBJ object) {
    if (object == nullptr) {
        return FALSE;
    }
    return Released(kind, DeleteObject(object));
}

HHOOK InstallHook(int type, HOOKPROC procedure, HINSTANCE instance, DWORD thread) {
    return Made(WindowObjectKind::hook, SetWindowsHookExA(type, procedure, instance, thread));
}

BOOL RemoveHook(HHOOK hook) {
    return Released(WindowObjectKind::hook, UnhookWindowsHookEx(hook));
}

ATOM RegisterWindowClass(const WNDCLASSA& windowClass) {
    return Made(WindowObjectKind::windowClass, RegisterClassA(&windowClass));
}

BOOL UnregisterWindowClass(const char* name, HINSTANCE instance) {
    return Released(WindowObjectKind::windowClass, UnregisterClassA(name, instance));
}

UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure) {
    return Made(WindowObjectKind::timer, SetTimer(window, id, period, procedure));
}

BOOL StopTimer(HWND window, UINT_PTR id) {
    return Released(WindowObjectKind::timer, KillTimer(window, id));
}
