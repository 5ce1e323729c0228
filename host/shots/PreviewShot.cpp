// Shows the module's parameter dialog over an image with its live preview, the way the host runs
// it, so that people can look at it: `preview_shot.exe MODULE IMAGE READY-FILE`. When the preview
// shows the smoothed view, the dialog's window rectangle goes into READY-FILE ("left top right
// bottom"); the dialog is cancelled when that file is removed (or after a minute).
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "contract/DisplayPixelMap.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/program/ImageFiles.h"
#include "host/program/ImageMapping.h"

namespace {

constexpr UINT watchPeriod = 100; // ms
constexpr int maxWatchTicks = 600;

struct ShotState {
    std::string readyFile;
    HWND dialog = nullptr;
    bool smoothedShown = false;
    bool ready = false;
    int watchTicks = 0;
};
ShotState shot;

void WriteReady() {
    RECT frame{};
    GetWindowRect(shot.dialog, &frame);
    if (FILE* file = std::fopen(shot.readyFile.c_str(), "w")) {
        std::fprintf(file, "%ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom);
        std::fclose(file);
        shot.ready = true;
    }
}

// Runs from the dialog's own modal loop.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
    if (shot.smoothedShown && !shot.ready) {
        // The caption drawn active, as a person sees the dialog they work in.
        SetForegroundWindow(shot.dialog);
        SendMessageA(shot.dialog, WM_NCACTIVATE, TRUE, 0);
        WriteReady();
        return;
    }
    const bool removed =
        shot.ready && GetFileAttributesA(shot.readyFile.c_str()) == INVALID_FILE_ATTRIBUTES;
    if ((removed || ++shot.watchTicks > maxWatchTicks) && shot.dialog != nullptr) {
        PostMessageA(shot.dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: preview_shot MODULE IMAGE READY-FILE\n");
        return 2;
    }
    shot.readyFile = argv[3];
    try {
        const veltane::host::FilterModule module =
            veltane::host::FilterModule::Load(argv[1], "ENTRYPOINT");
        veltane::host::RunSetup setup;
        setup.source = ReadImageFile(argv[2]);
        const ImageDescription description = DescribeImage(setup.source);
        setup.imageMode = description.imageMode;
        setup.planeCount = description.planeCount;
        veltane::host::HostSession session(module);
        session.Configure(std::move(setup));
        HWND owner = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        session.WindowInfo().mainWindow = owner;
        // The second display of the first update is the smoothed view.
        int displays = 0;
        veltane::host::DisplayWatch watch([&](const veltane::host::DisplayCall& call) -> int16_t {
            shot.dialog = GetAncestor(WindowFromDC(static_cast<HDC>(call.deviceContext)), GA_ROOT);
            shot.smoothedShown = ++displays >= 2;
            return 0;
        });
        session.Attach(watch);
        SetTimer(nullptr, 0, watchPeriod, &Watch);
        session.RunWithDialog();
        DestroyWindow(owner);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "preview_shot: %s\n", error.what());
        return 1;
    }
    return shot.ready ? 0 : 1;
}
