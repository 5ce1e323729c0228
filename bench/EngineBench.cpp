// The engine against the plain reference on the 4000 x 3000 noisy photograph, single-threaded, as a
// host run in bands of 256 rows. Reports megapixels per second and nanoseconds per pixel-sweep
// (one interior pixel of one plane through one sweep, as counted by the reference), then checks
// that both produce the same bytes and prints the speed ratio. The summary takes the fastest run
// of each case, which is the least disturbed by whatever else the machine is doing. "Portable" is
// the engine with its portable sweeps, as the 32-bit module runs them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "engine/reference/ReferenceEngine.h"

namespace {

struct BenchCase {
    const char* name;
    float radius;
    float threshold;
    int16_t quality;
    int16_t mode;
};

const BenchCase benchCases[] = {
    {"Defaults", 3.0f, 25.0f, 5, 0},
    {"High", 3.0f, 25.0f, 40, 0},
    {"Radius10", 10.0f, 25.0f, 5, 0},
};

// Serves bands straight out of the photograph and into the output.
struct BenchHost {
    const BenchPhoto* photo;
    std::vector<uint8_t>* output;
};

int16_t ServeBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    BenchHost* host = static_cast<BenchHost*>(context);
    const size_t stride = static_cast<size_t>(host->photo->width) * 3;
    delivery->sourcePixels =
        const_cast<uint8_t*>(host->photo->pixels.data()) + request->sourceTop * stride;
    delivery->sourceRowStride = static_cast<int32_t>(stride);
    delivery->destPixels = host->output->data() + request->destTop * stride;
    delivery->destRowStride = static_cast<int32_t>(stride);
    return 0;
}

void IgnoreProgress(void*, int32_t, int32_t) {}

int16_t Smooth(bool fast, const BenchCase& c, std::vector<uint8_t>& output) {
    const BenchPhoto& photo = LoadBenchPhoto();
    BenchHost host = {&photo, &output};
    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    seam.destLastPlane = 2;
    seam.bufferBudget = 64 << 20;
    seam.radius = c.radius;
    seam.threshold = c.threshold;
    seam.quality = c.quality;
    seam.mode = c.mode;
    seam.context = &host;
    seam.requestBand = ServeBand;
    seam.reportProgress = IgnoreProgress;
    return fast ? SmoothArea(&seam, photo.height, photo.width)
                : reference::SmoothArea(&seam, photo.height, photo.width);
}

enum class Engine { fast, portable, reference };

struct Measured {
    double fastestRun = 0.0;
    int64_t sweptPixels = 0;
    int64_t visits = 0;
    std::vector<uint8_t> output;
};

std::map<std::string, Measured> measured;

const char* NameOf(Engine engine) {
    switch (engine) {
    case Engine::fast:
        return "Engine";
    case Engine::portable:
        return "Portable";
    default:
        return "Reference";
    }
}

std::string KeyOf(Engine engine, const BenchCase& c) {
    return std::string(NameOf(engine)) + "/" + c.name;
}

void SmoothPhoto(benchmark::State& state, Engine engine, BenchCase c) {
    const BenchPhoto& photo = LoadBenchPhoto();
    if (photo.width == 0) {
        state.SkipWithError("the benchmark photograph is missing");
        return;
    }
    Measured& m = measured[KeyOf(engine, c)];
    m.output.assign(photo.pixels.size(), 0);
    ChooseRelaxKernel(engine == Engine::portable ? relaxKernelPortable : relaxKernelAutomatic);
    for (auto _ : state) {
        reference::workCounts = {};
        const auto start = std::chrono::steady_clock::now();
        if (Smooth(engine != Engine::reference, c, m.output) != 0) {
            state.SkipWithError("the engine failed");
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (m.fastestRun == 0.0 || seconds < m.fastestRun) {
            m.fastestRun = seconds;
        }
        if (engine == Engine::reference) {
            m.sweptPixels = reference::workCounts.sweptPixels;
            m.visits = reference::workCounts.visits;
        }
    }
    ChooseRelaxKernel(relaxKernelAutomatic);
    const double pixels = static_cast<double>(photo.width) * photo.height;
    state.counters["MP/s"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv) {
    for (const BenchCase& c : benchCases) {
        const bool defaults = std::strcmp(c.name, "Defaults") == 0;
        benchmark::RegisterBenchmark(KeyOf(Engine::fast, c).c_str(), SmoothPhoto, Engine::fast, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        if (defaults) {
            benchmark::RegisterBenchmark(KeyOf(Engine::portable, c).c_str(), SmoothPhoto,
                                         Engine::portable, c)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
        }
        benchmark::RegisterBenchmark(KeyOf(Engine::reference, c).c_str(), SmoothPhoto,
                                     Engine::reference, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(defaults ? 2 : 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const BenchPhoto& photo = LoadBenchPhoto();
    const double megapixels = static_cast<double>(photo.width) * photo.height * 1e-6;
    std::printf("\nFastest run of each case, %d x %d RGB, one thread:\n", photo.width,
                photo.height);
    std::printf("%-9s %-9s %9s %8s %14s %9s %8s %9s\n", "case", "engine", "seconds", "MP/s",
                "ns/pixel-sweep", "visited", "vs ref", "same bytes");
    for (const BenchCase& c : benchCases) {
        const auto plain = measured.find(KeyOf(Engine::reference, c));
        if (plain == measured.end() || plain->second.fastestRun == 0.0) {
            continue;
        }
        const double sweptPixels = static_cast<double>(plain->second.sweptPixels);
        for (Engine engine : {Engine::fast, Engine::portable, Engine::reference}) {
            const auto run = measured.find(KeyOf(engine, c));
            if (run == measured.end() || run->second.fastestRun == 0.0) {
                continue;
            }
            const double seconds = run->second.fastestRun;
            std::printf("%-9s %-9s %9.3f %8.2f %14.3f %8.1f%% %7.2fx %9s\n", c.name, NameOf(engine),
                        seconds, megapixels / seconds, seconds * 1e9 / sweptPixels,
                        100.0 * static_cast<double>(plain->second.visits) / sweptPixels,
                        plain->second.fastestRun / seconds,
                        run->second.output == plain->second.output ? "yes" : "NO");
        }
    }
    return 0;
}
