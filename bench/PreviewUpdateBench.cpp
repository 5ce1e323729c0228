// One preview update of the full 200 x 150 area at 100% at Radius 3 and Threshold 25, at each
// quality, against the engine's own run on the same area, both on the noisy photograph with the
// portable sweeps the 32-bit module runs. The update is what the module does between two paints:
// the sampled fetch copied into the image buffer, the filter request, the engine, and the filtered
// copy back; the host's side is played by plain row copies. Each run is the mean of ten, after one
// that warms the caches; prints the medians of three runs side by side with the goals: the update
// at most 1.2 times the engine, and at most 50 ms. With --figures=FILE it also writes the medians
// there as JSON, for the benchmark's summary.
//
//     preview_bench [--figures=FILE] [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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

struct Quality {
    const char* name;
    int16_t sweeps;
};
constexpr Quality qualities[] = {{"Low", 5}, {"Medium", 15}, {"High", 40}};
constexpr int qualityCount = int(std::size(qualities));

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

int16_t RunEngine(Area& area, int16_t sweeps) {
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
    seam.quality = sweeps;
    seam.mode = 0;
    seam.regionInMemory = true;
    seam.tickCount = NowTicks;
    return SmoothArea(&seam, area.view.bottom - area.view.top, width);
}

// Everything the module does for one update.
int16_t RunUpdate(Area& area, int16_t sweeps) {
    const BenchPhoto& photo = LoadBenchPhoto();
    const int32_t width = area.view.right - area.view.left;
    const int32_t height = area.view.bottom - area.view.top;
    const PreviewBuffers preview{area.image.data(), width * planes, planes, nullptr, 0, width};
    Serve(photo, area.view, area.delivered);
    CopySampledView({area.delivered.data(), width * planes, planes}, preview, height, width);
    Serve(photo, area.view, area.source);
    Serve(photo, area.view, area.dest);
    const int16_t result = RunEngine(area, sweeps);
    if (result == 0) {
        CopyFilteredRegion({area.dest.data(), width * planes, planes}, nullptr, 0, area.view,
                           area.view, {1, 1}, preview);
    }
    return result;
}

enum class Measure { update, engine };
// The seconds of each run, by quality and measure.
std::vector<double> runSeconds[qualityCount][2];
// Each run is the mean of this many updates (or engine runs), after one that warms the caches.
constexpr int updatesPerRun = 10;

void PreviewArea(benchmark::State& state, int quality, Measure what) {
    if (LoadBenchPhoto().width == 0) {
        state.SkipWithError("the benchmark photograph is missing");
        return;
    }
    Area& area = TheArea();
    Serve(LoadBenchPhoto(), area.view, area.source);
    Serve(LoadBenchPhoto(), area.view, area.dest);
    ChooseRelaxKernel(relaxKernelPortable);
    const int16_t sweeps = qualities[quality].sweeps;
    const auto once = [&] {
        return what == Measure::update ? RunUpdate(area, sweeps) : RunEngine(area, sweeps);
    };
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
        runSeconds[quality][int(what)].push_back(seconds / updatesPerRun);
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

// Takes --figures=FILE out of the arguments, for Google Benchmark to see only its own.
std::string TakeFiguresPath(int& argc, char** argv) {
    constexpr std::string_view option = "--figures=";
    std::string path;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, option.size()) == option) {
            path = std::string(argument.substr(option.size()));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

} // namespace

int main(int argc, char** argv) {
    const std::string figuresPath = TakeFiguresPath(argc, argv);
    // Alternating, so that both see the same state of the machine.
    for (int round = 0; round < 3; ++round) {
        for (int quality = 0; quality < qualityCount; ++quality) {
            const std::string name = qualities[quality].name;
            benchmark::RegisterBenchmark(("PreviewUpdate/200x150/100%/" + name).c_str(),
                                         PreviewArea, quality, Measure::update)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
            benchmark::RegisterBenchmark(("EngineOwnRun/200x150/" + name).c_str(), PreviewArea,
                                         quality, Measure::engine)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nPreview update of 200 x 150 at 100%%, Radius 3, Threshold 25, portable sweeps, "
                "native, median of %zu:\n",
                runSeconds[0][0].size());
    std::printf("%-8s %9s %9s %9s %8s\n", "quality", "update ms", "engine ms", "ratio", "goals");
    std::string figures = "{";
    for (int quality = 0; quality < qualityCount; ++quality) {
        const double update = Median(runSeconds[quality][int(Measure::update)]) * 1e3;
        const double engine = Median(runSeconds[quality][int(Measure::engine)]) * 1e3;
        if (update == 0.0 || engine == 0.0) {
            continue;
        }
        std::printf("%-8s %9.3f %9.3f %8.3fx %8s\n", qualities[quality].name, update, engine,
                    update / engine, update / engine <= 1.2 && update <= 50.0 ? "met" : "MISSED");
        char entry[128];
        std::snprintf(entry, sizeof entry, "%s\"%s\": {\"update_ms\": %.4f, \"engine_ms\": %.4f}",
                      figures.size() > 1 ? ", " : "", qualities[quality].name, update, engine);
        figures += entry;
    }
    figures += "}\n";
    if (!figuresPath.empty()) {
        std::FILE* out = std::fopen(figuresPath.c_str(), "w");
        const bool written = out != nullptr && std::fputs(figures.c_str(), out) >= 0;
        if (out == nullptr || std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "preview_bench: cannot write %s\n", figuresPath.c_str());
            return 1;
        }
    }
    return 0;
}
