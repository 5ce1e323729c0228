// The engine against the plain reference on the 4000 x 3000 noisy photographs (a very grainy one,
// and the "Mild" cases on one with an ordinary photograph's grain), as a host run in
// bands of 256 rows, the engine on one thread and on every core. Reports megapixels per second and
// nanoseconds per pixel-sweep (one interior pixel of one plane through one sweep, as counted by the
// reference), then checks that both produce the same bytes and prints the speed ratio. The summary
// takes the fastest run of each case, which is the least disturbed by whatever else the machine is
// doing. "Portable" is the engine with its plain sweeps, the reference path of the module.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchPhoto.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "engine/reference/ReferenceEngine.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

struct BenchCase {
    const char* name;
    float radius;
    float threshold;
    int16_t quality;
    int16_t mode;
    const char* photo;
};

const BenchCase benchCases[] = {
    {"Defaults", 3.0f, 25.0f, 5, 0, VELTANE_BENCH_PHOTO},
    {"High", 3.0f, 25.0f, 40, 0, VELTANE_BENCH_PHOTO},
    {"Radius10", 10.0f, 25.0f, 15, 0, VELTANE_BENCH_PHOTO},
    {"MildDefaults", 3.0f, 25.0f, 5, 0, VELTANE_BENCH_MILD_PHOTO},
    {"MildHigh", 3.0f, 25.0f, 40, 0, VELTANE_BENCH_MILD_PHOTO},
};

// A photograph as the band server holds it, made once.
const TestImage& PhotoImage(const char* path) {
    static std::map<std::string, TestImage> images;
    const auto found = images.find(path);
    if (found != images.end()) {
        return found->second;
    }
    const BenchPhoto& photo = LoadBenchPhotoAt(path);
    TestImage& made = images[path];
    made = MakeImage(photo.height, photo.width, 3);
    made.pixels = photo.pixels;
    return made;
}

// A host run over the whole photograph with a 256 MiB budget, the module's share of what the host
// offers by default (a quarter of its 1 GiB), with room for the bands in flight of every thread;
// its bands served straight out of the photograph and into the output. The band layout is that
// of any budget of 256-row bands, so the bytes are those of smaller budgets too.
int16_t Smooth(bool fast, const BenchCase& c, int32_t threads, TestHost& host) {
    host.requests.clear();
    host.allocator.sizes.clear();
    EngineSeam seam = MakeSeam(&host, c.radius, c.threshold, c.quality, c.mode, 256 << 20,
                               /*regionInMemory=*/false);
    seam.threads = threads;
    const int32_t height = host.source->height;
    const int32_t width = host.source->width;
    return fast ? SmoothArea(&seam, height, width) : reference::SmoothArea(&seam, height, width);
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

std::string KeyOf(Engine engine, const BenchCase& c, int32_t threads = 1) {
    return std::string(NameOf(engine)) + "/" + c.name + "/threads:" + std::to_string(threads);
}

void SmoothPhoto(benchmark::State& state, Engine engine, BenchCase c, int32_t threads) {
    const BenchPhoto& photo = LoadBenchPhotoAt(c.photo);
    if (photo.width == 0) {
        state.SkipWithError("the benchmark photograph is missing");
        return;
    }
    Measured& m = measured[KeyOf(engine, c, threads)];
    TestHost host;
    host.source = &PhotoImage(c.photo);
    host.servesInPlace = true;
    host.output = MakeImage(photo.height, photo.width, 3);
    ChooseRelaxKernel(engine == Engine::portable ? relaxKernelPortable : relaxKernelAutomatic);
    for (auto _ : state) {
        reference::workCounts = {};
        const auto start = std::chrono::steady_clock::now();
        if (Smooth(engine != Engine::reference, c, threads, host) != 0) {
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
    m.output = std::move(host.output.pixels);
    const double pixels = static_cast<double>(photo.width) * photo.height;
    state.counters["MP/s"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

int main(int argc, char** argv) {
    // --engine_threads=N measures N threads instead of every core.
    int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--engine_threads=", 17) == 0) {
            cores = std::max(1, std::atoi(argv[i] + 17));
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            --i;
        }
    }
    for (const BenchCase& c : benchCases) {
        const bool defaults = std::strcmp(c.name, "Defaults") == 0;
        for (int32_t threads : {1, cores}) {
            benchmark::RegisterBenchmark(KeyOf(Engine::fast, c, threads).c_str(), SmoothPhoto,
                                         Engine::fast, c, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
        if (defaults) {
            benchmark::RegisterBenchmark(KeyOf(Engine::portable, c).c_str(), SmoothPhoto,
                                         Engine::portable, c, 1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
        }
        benchmark::RegisterBenchmark(KeyOf(Engine::reference, c).c_str(), SmoothPhoto,
                                     Engine::reference, c, 1)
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
    std::printf("\nFastest run of each case, %d x %d RGB:\n", photo.width, photo.height);
    std::printf("%-12s %-9s %7s %9s %8s %14s %9s %8s %9s\n", "case", "engine", "threads", "seconds",
                "MP/s", "ns/pixel-sweep", "visited", "vs ref", "same bytes");
    for (const BenchCase& c : benchCases) {
        const auto plain = measured.find(KeyOf(Engine::reference, c));
        if (plain == measured.end() || plain->second.fastestRun == 0.0) {
            continue;
        }
        const double sweptPixels = static_cast<double>(plain->second.sweptPixels);
        const std::pair<Engine, int32_t> runs[] = {{Engine::fast, 1},
                                                   {Engine::fast, cores},
                                                   {Engine::portable, 1},
                                                   {Engine::reference, 1}};
        for (const auto& [engine, threads] : runs) {
            const auto run = measured.find(KeyOf(engine, c, threads));
            if (run == measured.end() || run->second.fastestRun == 0.0) {
                continue;
            }
            const double seconds = run->second.fastestRun;
            std::printf("%-12s %-9s %7d %9.3f %8.2f %14.3f %8.1f%% %7.2fx %9s\n", c.name,
                        NameOf(engine), threads, seconds, megapixels / seconds,
                        seconds * 1e9 / sweptPixels,
                        100.0 * static_cast<double>(plain->second.visits) / sweptPixels,
                        plain->second.fastestRun / seconds,
                        run->second.output == plain->second.output ? "yes" : "NO");
        }
    }
    return 0;
}
