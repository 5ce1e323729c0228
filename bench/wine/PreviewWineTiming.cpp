// The shipped 32-bit module under Wine, through the host core: the first update of each of three
// dialogs (after one that warms up) over a 600 x 400 noisy image at the defaults, timed by the host
// from the end of the display of the unfiltered view to the display of the smoothed one (the
// filter request, the engine and the copy into the preview), beside the engine's own run on the
// same 200 x 150 area in the same process (the mean of five). Prints the medians with the goal:
// the update at most 1.2 times the engine.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "contract/DisplayPixelMap.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "preview/tests/NoisyImage.h"

namespace {

using veltane::host::DisplayCall;
using veltane::host::FilterModule;
using veltane::host::HostSession;
using veltane::host::Image8;

constexpr int32_t imageWidth = 600;
constexpr int32_t imageHeight = 400;
constexpr int runs = 3;
constexpr int enginesPerRun = 5;

Image8 NoisyImage() {
    return preview_testing_images::NoisyImage(imageWidth, imageHeight, 3, 7);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct UpdateTiming {
    double milliseconds = 0.0;
    int32_t bufferBudget = 0;
};

// One dialog: its first paint shows the source, then the smoothed view; then it is cancelled.
bool TimeOneUpdate(const FilterModule& module, HWND owner, UpdateTiming& timing) {
    HostSession session(module);
    veltane::host::RunSetup setup;
    setup.source = NoisyImage();
    session.Configure(std::move(setup));
    session.WindowInfo().mainWindow = owner;
    // The first display's end (after the host painted it) and the second one's arrival: what lies
    // between is the module's filter request, its engine run and its copy into the preview.
    std::vector<std::chrono::steady_clock::time_point> shown;
    veltane::host::DisplayWatch watch([&](const DisplayCall& call) -> int16_t {
        shown.push_back(shown.empty() ? std::chrono::steady_clock::now() : call.time);
        if (shown.size() == 2) {
            HWND control = WindowFromDC(static_cast<HDC>(call.deviceContext));
            PostMessageA(GetAncestor(control, GA_ROOT), WM_COMMAND, IDCANCEL, 0);
        }
        return 0;
    });
    session.Attach(watch);
    session.RunWithDialog();
    if (shown.size() < 2) {
        return false;
    }
    timing.milliseconds = std::chrono::duration<double, std::milli>(shown[1] - shown[0]).count();
    timing.bufferBudget = session.Record().bufferBudget;
    return true;
}

double TimeEngine(const Image8& image, int32_t bufferBudget) {
    // The 100% view of the dialog: 200 x 150 around the image's centre.
    const int32_t left = imageWidth / 2 - 100;
    const int32_t top = imageHeight / 2 - 75;
    Image8 area(200, 150, 3);
    for (int32_t y = 0; y < 150; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            for (int32_t p = 0; p < 3; ++p) {
                area.At(x, y, p) = image.At(left + x, top + y, p);
            }
        }
    }
    Image8 result = area;
    EngineSeam seam = {};
    seam.destLastPlane = 2;
    seam.bufferBudget = bufferBudget;
    seam.sourcePixels = area.pixels.data();
    seam.sourceRowStride = 600;
    seam.destPixels = result.pixels.data();
    seam.destRowStride = 600;
    seam.radius = 3.0f;
    seam.threshold = 25.0f;
    seam.quality = 5;
    seam.regionInMemory = true;
    SmoothArea(&seam, 150, 200); // warms the caches
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < enginesPerRun; ++i) {
        SmoothArea(&seam, 150, 200);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count() /
           enginesPerRun;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    const std::filesystem::path file = argc > 1 ? argv[1] : folder / "VELDRAN.KRF";
    FilterModule module = FilterModule::Load(file, "ENTRYPOINT");
    HWND owner = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    const Image8 image = NoisyImage();
    std::vector<double> updates;
    std::vector<double> engine;
    UpdateTiming warmUp;
    TimeOneUpdate(module, owner, warmUp);
    for (int run = 0; run < runs; ++run) {
        UpdateTiming timing;
        if (!TimeOneUpdate(module, owner, timing)) {
            std::fprintf(stderr, "the preview showed no smoothed view\n");
            return 1;
        }
        updates.push_back(timing.milliseconds);
        engine.push_back(TimeEngine(image, timing.bufferBudget));
    }
    DestroyWindow(owner);
    const double update = Median(updates);
    const double own = Median(engine);
    std::printf("\nPreview update of 200 x 150 at 100%%, defaults, VELDRAN.KRF under Wine, median "
                "of %d:\n",
                runs);
    std::printf("%-22s %9s %9s %9s %8s\n", "", "update ms", "engine ms", "ratio", "goal");
    std::printf("%-22s %9.3f %9.3f %8.3fx %8s\n", "wine (host timing)", update, own, update / own,
                update / own <= 1.2 ? "met" : "MISSED");
    return 0;
}
