// The one way the module makes and releases its window-system objects: brushes, fonts, pens,
// hooks, window classes and timers. Each call is entered in the module's ledger
// (ModuleState::windowObjects), so that what is still alive, and every release the system
// refused, can be read at any moment: the system itself cannot say (Wine's GetGuiResources
// always answers 0).
#pragma once

#include <cstdint>

#include <windows.h>

enum class WindowObjectKind : int32_t { brush, font, pen, hook, windowClass, timer, count };

inline constexpr int32_t windowObjectKinds = static_cast<int32_t>(WindowObjectKind::count);

// Per kind: objects alive now, objects made since load, and releases the system refused.
struct WindowObjectLedger {
    int32_t live[windowObjectKinds];
    int32_t made[windowObjectKinds];
    int32_t refusedReleases[windowObjectKinds];
};

HBRUSH MakeSolidBrush(COLORREF colour);
HPEN MakePen(int style, int width, COLORREF colour);
HFONT MakeFont(const LOGFONTA& description);
// Deletes a brush, font or pen made above; a null object is no call.
BOOL DeleteWindowObject(WindowObjectKind kind, HGDIOBJ object);

HHOOK InstallHook(int type, HOOKPROC procedure, HINSTANCE instance, DWORD thread);
BOOL RemoveHook(HHOOK hook);

ATOM RegisterWindowClass(const WNDCLASSA& windowClass);
BOOL UnregisterWindowClass(const char* name, HINSTANCE instance);

UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure);
BOOL StopTimer(HWND window, UINT_PTR id);
