// Shows the module's own parameter dialog or about box, run by the module's code in this
// program with a fresh parameter block, so that people can look at it:
// `dialog_shot.exe LAYOUT-ID READY-FILE` (16500 the parameter dialog, 16000 the about box).
// When the dialog is on screen and painted, its window rectangle goes into READY-FILE ("left top
// right bottom"); the dialog ends when that file is removed (or after a minute).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "dialog/AboutBox.h"
#include "dialog/DialogRunner.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"
#include "ui/DialogItems.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

constexpr int maxIdleChecks = 600; // the about box idles every 100 ms, the dialog more often

struct ShotState {
    std::string readyFile;
    bool ready = false;
    int checks = 0;
    HHOOK hook = nullptr;
};
ShotState shot;

void WriteReady(HWND dialog) {
    SetForegroundWindow(dialog);
    SendMessageW(dialog, WM_NCACTIVATE, TRUE, 0);
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    if (FILE* file = std::fopen(shot.readyFile.c_str(), "w")) {
        std::fprintf(file, "%ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
        std::fclose(file);
        shot.ready = true;
    }
}

// The dialog's loop is idle: everything is painted.
LRESULT CALLBACK IdleHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX) {
        HWND dialog = reinterpret_cast<HWND>(sent->lParam);
        if (!shot.ready) {
            WriteReady(dialog);
        } else if (GetFileAttributesA(shot.readyFile.c_str()) == INVALID_FILE_ATTRIBUTES ||
                   ++shot.checks > maxIdleChecks) {
            EndDialog(dialog, 0);
        }
    }
    return CallNextHookEx(shot.hook, code, wParam, lParam);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialog_shot LAYOUT-ID READY-FILE\n");
        return 2;
    }
    const int layout = std::atoi(argv[1]);
    shot.readyFile = argv[2];
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);

    // The host: an owner window, a parameters handle with the defaults, the record.
    HWND owner = CreateWindowA("STATIC", "host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    HostWindowInfo windowInfo{owner};
    HostFilterRecord record{};
    record.windowInfo = &windowInfo;
    record.parameters = NewHandle(sizeof(ParamBlock));
    FilterGlobals globals{};
    globals.hostRecord = &record;
    currentGlobals = &globals;
    StoreParams(&globals, true);
    HostAboutRecord aboutRecord{&windowInfo, nullptr};

    shot.hook = SetWindowsHookExA(WH_CALLWNDPROC, &IdleHook, nullptr, GetCurrentThreadId());
    // The about box has no timer of its own: a thread timer keeps its loop coming back to idle.
    SetTimer(nullptr, 0, 100, nullptr);
    if (layout == aboutBoxLayout) {
        globals.hostRecord = &aboutRecord;
        ShowAboutBox(&globals);
    } else {
        RunParameterDialog();
    }
    UnhookWindowsHookEx(shot.hook);
    return shot.ready ? 0 : 1;
}
