// One preview update of the full 200 x 150 area at 100% with the default parameters, against the
// engine's own run on the same area, both on the noisy photograph with the portable sweeps the
// 32-bit module runs. The update is what the module does between two paints: the sampled fetch
// copied into the image buffer, the filter request, the engine, and the filtered copy back; the
// host's side is played by plain row copies. Each run is the mean of ten, after one that warms the
// caches; prints the medians of three runs side by side with the goals: the update at most 1.2
// times the engine, and at most 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchPhoto.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "pixels/PreviewGeometry.h"
#include "pixels/ResultCopies.h"
#include "pixels/SourceCopies.h"

namespace {

constexpr int16_t areaWidth = 200;
constexpr int16_t areaHeight = 150;
constexpr int32_t planes = 3;
// The module's budget with a 1 GiB host: a quarter, raised for the preview.
constexpr int32_t previewBudget = (256 << 20) + planes * 80000 + 100000;

int32_t NowTicks(void*) {
    return 0;
}

// The host's deliveries for one request: the rows of a rectangle of the photograph, packed.
void Serve(const BenchPhoto& photo, const PreviewRect& rect, std::vector<uint8_t>& buffer) {
    const size_t rowBytes = size_t(rect.right - rect.left) * planes;
    buffer.resize(rowBytes * size_t(rect.bottom - rect.top));
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        std::memcpy(buffer.data() + size_t(y - rect.top) * rowBytes,
                    photo.pixels.data() + (size_t(y) * photo.width + rect.left) * planes, rowBytes);
    }
}

struct Area {
    PreviewRect view;
    std::vector<uint8_t> delivered; // the sampled fetch
    std::vector<uint8_t> source;    // the filter request
    std::vector<uint8_t> dest;
    std::vector<uint8_t> image; // the preview's image buffer
};

Area& TheArea() {
    static Area area = [] {
        const BenchPhoto& photo = LoadBenchPhoto();
        Area made;
        made.view = CentredView(photo.width / 2, photo.height / 2, areaWidth, areaHeight,
                                photo.width, photo.height, 1);
        made.image.resize(size_t(PreviewImageBufferSize(areaWidth, areaHeight, planes)));
        return made;
    }();
    return area;
}

int16_t RunEngine(Area& area) {
    const int32_t width = area.view.right - area.view.left;
    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    seam.destLastPlane = planes - 1;
    seam.bufferBudget = previewBudget;
    seam.sourcePixels = area.source.data();
    seam.sourceRowStride = width * planes;
    seam.destPixels = area.dest.data();
    seam.destRowStride = width * planes;
    seam.radius = 3.0f;
    seam.threshold = 25.0f;
    seam.quality = 5;
    seam.mode = 0;
    seam.regionInMemory = true;
    seam.tickCount = NowTicks;
    return SmoothArea(&seam, area.view.bottom - area.view.top, width);
}

// Everything the module does for one update.
int16_t RunUpdate(Area& area) {
    const BenchPhoto& photo = LoadBenchPhoto();
    const int32_t width = area.view.right - area.view.left;
    const int32_t height = area.view.bottom - area.view.top;
    const PreviewBuffers preview{area.image.data(), width * planes, planes, nullptr, 0, width};
    Serve(photo, area.view, area.delivered);
    CopySampledView({area.delivered.data(), width * planes, planes}, preview, height, width);
    Serve(photo, area.view, area.source);
    Serve(photo, area.view, area.dest);
    const int16_t result = RunEngine(area);
    if (result == 0) {
        CopyFilteredRegion({area.dest.data(), width * planes, planes}, nullptr, 0, area.view,
                           area.view, {1, 1}, preview);
    }
    return result;
}

enum class Measure { update, engine };
std::vector<double> runSeconds[2];
// Each run is the mean of this many updates (or engine runs), after one that warms the caches.
constexpr int updatesPerRun = 10;

void PreviewArea(benchmark::State& state, Measure what) {
    if (LoadBenchPhoto().width == 0) {
        state.SkipWithError("the benchmark photograph is missing");
        return;
    }
    Area& area = TheArea();
    Serve(LoadBenchPhoto(), area.view, area.source);
    Serve(LoadBenchPhoto(), area.view, area.dest);
    ChooseRelaxKernel(relaxKernelPortable);
    const auto once = [&] { return what == Measure::update ? RunUpdate(area) : RunEngine(area); };
    for (auto _ : state) {
        if (once() != 0) {
            state.SkipWithError("the engine failed");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < updatesPerRun; ++i) {
            once();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        runSeconds[int(what)].push_back(seconds / updatesPerRun);
        state.SetIterationTime(seconds / updatesPerRun);
    }
    ChooseRelaxKernel(relaxKernelAutomatic);
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Alternating, so that both see the same state of the machine.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("PreviewUpdate/200x150/100%", PreviewArea, Measure::update)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("EngineOwnRun/200x150", PreviewArea, Measure::engine)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double update = Median(runSeconds[int(Measure::update)]) * 1e3;
    const double engine = Median(runSeconds[int(Measure::engine)]) * 1e3;
    if (update == 0.0 || engine == 0.0) {
        return 0;
    }
    std::printf(
        "\nPreview update of 200 x 150 at 100%%, defaults, portable sweeps, median of %zu:\n",
        runSeconds[0].size());
    std::printf("%-22s %9s %9s %9s %8s\n", "", "update ms", "engine ms", "ratio", "goals");
    std::printf("%-22s %9.3f %9.3f %8.3fx %8s\n", "native", update, engine, update / engine,
                update / engine <= 1.2 && update <= 50.0 ? "met" : "MISSED");
    return 0;
}
