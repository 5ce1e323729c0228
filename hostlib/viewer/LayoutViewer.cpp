// Shows one of a module's layouts as a dialog, the way a filter module would open it, so that
// people can look at it: `layout_viewer.exe MODULE LAYOUT-ID READY-FILE`. When the dialog is on
// screen and painted, its window rectangle goes into READY-FILE ("left top right bottom"); the
// viewer ends when that file is removed (or after a minute).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contract/UtilityLibrary.h"
#include "resources/ResourceIds.h"

namespace {

constexpr UINT_PTR watchTimer = 1;
constexpr UINT readyMessage = WM_APP + 1;
constexpr int maxWatchTicks = 600; // 100 ms each

struct ViewerState {
    std::string readyFile;
    uint32_t sliderMessage = 0;
    int watchTicks = 0;
    bool ready = false;
};
ViewerState viewer;

// The preview area as the module leaves it before its first image: a frame around white.
LRESULT CALLBACK PreviewStandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        RECT client{};
        GetClientRect(window, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&client, -1, -1);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void FillPopup(HWND dialog, int item, std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        SendDlgItemMessageA(dialog, item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    SendDlgItemMessageA(dialog, item, CB_SETCURSEL, 0, 0);
}

// The values a first run shows: Radius 3.0, Threshold 25.0, Low, Normal.
void ShowStartValues(HWND dialog) {
    SetDlgItemTextA(dialog, radiusFieldItem, " 3.0");
    SetDlgItemTextA(dialog, thresholdFieldItem, "25.0");
    for (const auto& [slider, position] :
         {std::pair{radiusSliderItem, 30}, {thresholdSliderItem, 250}}) {
        if (HWND window = GetDlgItem(dialog, slider)) {
            SetSliderRange(window, 1, 1000);
            SetSliderPos(window, int16_t(position), 0);
        }
    }
    FillPopup(dialog, qualityPopupItem, {"Low", "Medium", "High"});
    FillPopup(dialog, modePopupItem, {"Normal", "Edge Only", "Overlay Edge"});
}

void WriteReady(HWND dialog) {
    RECT frame{};
    GetWindowRect(dialog, &frame);
    if (FILE* file = std::fopen(viewer.readyFile.c_str(), "w")) {
        std::fprintf(file, "%ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
        std::fclose(file);
        viewer.ready = true;
    }
}

void OnWatchTimer(HWND dialog) {
    const bool removed =
        viewer.ready && GetFileAttributesA(viewer.readyFile.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (removed || ++viewer.watchTicks > maxWatchTicks) {
        DestroyWindow(dialog);
    }
}

INT_PTR CALLBACK ViewerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ShowStartValues(dialog);
        CentreDialog(dialog);
        SetTimer(dialog, watchTimer, 100, nullptr);
        return TRUE;
    case readyMessage:
        // Posted after showing: every paint of the dialog and its items is done by now.
        // Under the virtual desktop the viewer may not take the foreground; the caption is drawn
        // active anyway, as a person sees a dialog just opened.
        SetForegroundWindow(dialog);
        SendMessageW(dialog, WM_NCACTIVATE, TRUE, 0);
        RedrawWindow(dialog, nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        WriteReady(dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == watchTimer) {
            OnWatchTimer(dialog);
        }
        return TRUE;
    case WM_DESTROY:
        KillTimer(dialog, watchTimer);
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: layout_viewer MODULE LAYOUT-ID READY-FILE\n");
        return 2;
    }
    viewer.readyFile = argv[3];
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "layout_viewer: cannot load %s\n", argv[1]);
        return 1;
    }
    WNDCLASSW preview{};
    preview.lpfnWndProc = PreviewStandInProc;
    preview.hInstance = module;
    preview.lpszClassName = L"Preview";
    if (RegisterClassW(&preview) == 0 || RegisterSlider(module, &viewer.sliderMessage) == 0) {
        std::fprintf(stderr, "layout_viewer: cannot register the dialog's classes\n");
        return 1;
    }
    int status = 0;
    const void* dialogTemplate = PIDMWinExpressDialog(module, std::atoi(argv[2]));
    HWND dialog =
        dialogTemplate == nullptr
            ? nullptr
            : CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                                         nullptr, ViewerDialogProc, 0);
    if (dialog == nullptr) {
        std::fprintf(stderr, "layout_viewer: no dialog from layout %s\n", argv[2]);
        status = 1;
    } else {
        ShowWindow(dialog, SW_SHOW);
        PostMessageW(dialog, readyMessage, 0, 0);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }
    UnRegisterSlider(module);
    UnregisterClassW(L"Preview", module);
    return status;
}
