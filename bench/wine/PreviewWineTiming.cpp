// The shipped 32-bit module under Wine, through the host core: the first update of each of three
// dialogs (after one that warms up) over the middle 600 x 400 of the benchmark photograph at
// Radius 3 and Threshold 25, at each quality, timed by the host from the end of the display of the
// unfiltered view to the display of the smoothed one (the filter request, the engine and the copy
// into the preview), beside the engine's own run on the same 200 x 150 area in the same process
// (the mean of five). The dialog's 100% view is the photograph's middle 200 x 150, the area the
// native preview benchmark times. Prints the medians with the goals: the update at most 1.2 times
// the engine, and at most 50 ms; with FIGURES also writes them there as JSON.
//
//     preview_wine_timing.exe PHOTO.ppm [FIGURES.json [VELDRAN.KRF]]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "contract/DisplayPixelMap.h"
#include "contract/Vocabulary.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"

namespace {

using veltane::host::Descriptor;
using veltane::host::DisplayCall;
using veltane::host::FilterModule;
using veltane::host::HostSession;
using veltane::host::Image8;

constexpr int32_t imageWidth = 600;
constexpr int32_t imageHeight = 400;
constexpr int runs = 3;
constexpr int enginesPerRun = 5;
// The play info that has the module show its dialog, opened on the values handed in.
constexpr int16_t runWithDialog = 1;

struct Quality {
    const char* name;
    int16_t sweeps;
    uint32_t code;
};
constexpr Quality qualities[] = {
    {"Low", 5, qualityLowCode}, {"Medium", 15, qualityMediumCode}, {"High", 40, qualityHighCode}};

// The photograph's middle 600 x 400, or an empty image when the photograph cannot be read.
Image8 MiddleOf(const char* path) {
    BenchPhoto photo;
    if (!ReadBenchPhoto(path, photo) || photo.width < imageWidth || photo.height < imageHeight) {
        return Image8();
    }
    const int32_t left = photo.width / 2 - imageWidth / 2;
    const int32_t top = photo.height / 2 - imageHeight / 2;
    Image8 image(imageWidth, imageHeight, 3);
    for (int32_t y = 0; y < imageHeight; ++y) {
        for (int32_t x = 0; x < imageWidth; ++x) {
            for (int32_t p = 0; p < 3; ++p) {
                image.At(x, y, p) =
                    photo.pixels[(size_t(top + y) * photo.width + size_t(left + x)) * 3 + p];
            }
        }
    }
    return image;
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
bool TimeOneUpdate(const FilterModule& module, HWND owner, const Image8& image,
                   const Quality& quality, UpdateTiming& timing) {
    HostSession session(module);
    veltane::host::RunSetup setup;
    setup.source = image;
    session.Configure(std::move(setup));
    session.WindowInfo().mainWindow = owner;
    // The dialog opens with the parameters handed in.
    session.SetPlayInfo(runWithDialog);
    session.SetInputDescriptor(Descriptor{}
                                   .AddDouble(radiusKey, 3.0)
                                   .AddDouble(thresholdKey, 25.0)
                                   .AddEnum(qualityKey, qualityEnumType, quality.code));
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

double TimeEngine(const Image8& image, const Quality& quality, int32_t bufferBudget) {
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
    seam.quality = quality.sweeps;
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
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: preview_wine_timing.exe PHOTO.ppm [FIGURES.json [VELDRAN.KRF]]\n");
        return 2;
    }
    const Image8 image = MiddleOf(argv[1]);
    if (image.width == 0) {
        std::fprintf(stderr, "preview_wine_timing: %s is not a photograph of at least %d x %d\n",
                     argv[1], imageWidth, imageHeight);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    const std::filesystem::path file = argc > 3 ? argv[3] : folder / "VELDRAN.KRF";
    FilterModule module = FilterModule::Load(file, "ENTRYPOINT");
    HWND owner = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    std::printf("\nPreview update of 200 x 150 at 100%%, Radius 3, Threshold 25, VELDRAN.KRF under "
                "Wine (host timing), median of %d:\n",
                runs);
    std::printf("%-8s %9s %9s %9s %8s\n", "quality", "update ms", "engine ms", "ratio", "goals");
    std::string figures = "{";
    for (const Quality& quality : qualities) {
        std::vector<double> updates;
        std::vector<double> engine;
        UpdateTiming warmUp;
        TimeOneUpdate(module, owner, image, quality, warmUp);
        for (int run = 0; run < runs; ++run) {
            UpdateTiming timing;
            if (!TimeOneUpdate(module, owner, image, quality, timing)) {
                std::fprintf(stderr, "the preview showed no smoothed view at %s\n", quality.name);
                return 1;
            }
            updates.push_back(timing.milliseconds);
            engine.push_back(TimeEngine(image, quality, timing.bufferBudget));
        }
        const double update = Median(updates);
        const double own = Median(engine);
        std::printf("%-8s %9.3f %9.3f %8.3fx %8s\n", quality.name, update, own, update / own,
                    update / own <= 1.2 && update <= 50.0 ? "met" : "MISSED");
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s\"%s\": {\"update_ms\": %.4f, \"engine_ms\": %.4f}",
                      figures.size() > 1 ? ", " : "", quality.name, update, own);
        figures += entry;
    }
    DestroyWindow(owner);
    figures += "}\n";
    if (argc > 2) {
        std::FILE* out = std::fopen(argv[2], "w");
        const bool written = out != nullptr && std::fputs(figures.c_str(), out) >= 0;
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "preview_wine_timing: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
