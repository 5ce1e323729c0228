// The 32-bit engine's own speed under Wine, by strip kernel: the benchmark photograph (a PPM
// given on the command line, optionally its top-left corner only) smoothed at the defaults on one
// thread, the band server serving in place. Prints the fastest and the median of N runs of each
// kernel (or of the one named), the figures that compare builds on a machine shared with others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

// The photograph's top-left corner of at most width x height pixels (all of it for 0).
TestImage CornerOf(const BenchPhoto& photo, int32_t width, int32_t height) {
    const int32_t w = width > 0 ? std::min(width, photo.width) : photo.width;
    const int32_t h = height > 0 ? std::min(height, photo.height) : photo.height;
    TestImage image = MakeImage(h, w, 3);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(image.pixels.data() + static_cast<size_t>(y) * w * 3,
                    photo.pixels.data() + static_cast<size_t>(y) * photo.width * 3,
                    static_cast<size_t>(w) * 3);
    }
    return image;
}

double SmoothOnce(const TestImage& photo, std::vector<uint8_t>* pixels = nullptr) {
    TestHost host;
    host.source = &photo;
    host.servesInPlace = true;
    host.output = MakeImage(photo.height, photo.width, 3);
    EngineSeam seam = MakeSeam(&host, 3.0f, 25.0f, 5, 0, 64 << 20, /*regionInMemory=*/false);
    seam.threads = 1;
    const auto start = std::chrono::steady_clock::now();
    const int16_t result = SmoothArea(&seam, photo.height, photo.width);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pixels != nullptr) {
        *pixels = host.output.pixels;
    }
    return result == 0 ? seconds : -1.0;
}

struct KernelName {
    const char* name;
    RelaxKernelChoice choice;
};

const KernelName kernelNames[] = {
    {"avx512", relaxKernelAvx512}, {"avx2", relaxKernelAvx2}, {"sse2", relaxKernelSse2}};

// The kernels a comma-separated list names (none: every kernel).
std::vector<std::string> KernelNames(const char* list) {
    std::vector<std::string> names;
    if (list == nullptr) {
        return names;
    }
    std::string rest = list;
    for (size_t comma; (comma = rest.find(',')) != std::string::npos;) {
        names.push_back(rest.substr(0, comma));
        rest = rest.substr(comma + 1);
    }
    names.push_back(rest);
    return names;
}

bool Choose(const std::string& name) {
    for (const KernelName& kernel : kernelNames) {
        if (name == kernel.name) {
            return ChooseRelaxKernel(kernel.choice);
        }
    }
    return false;
}

// Two kernels one right after the other, `runs` times: on a machine whose speed drifts, each
// pair's ratio is what counts. Both must give the same pixels.
bool TimeInPairs(const TestImage& photo, int runs, const std::string& first,
                 const std::string& second) {
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        std::vector<uint8_t> pixels[2];
        double seconds[2];
        for (int k = 0; k < 2; ++k) {
            if (!Choose(k == 0 ? first : second)) {
                std::fprintf(stderr, "engine_wine_timing: no kernel %s here\n",
                             (k == 0 ? first : second).c_str());
                return false;
            }
            seconds[k] = SmoothOnce(photo, &pixels[k]);
            if (seconds[k] < 0.0) {
                std::fprintf(stderr, "engine_wine_timing: the engine failed\n");
                return false;
            }
        }
        if (pixels[0] != pixels[1]) {
            std::fprintf(stderr, "engine_wine_timing: %s and %s differ\n", first.c_str(),
                         second.c_str());
            return false;
        }
        ratios.push_back(seconds[1] / seconds[0]);
        std::printf("%s %.4f s, %s %.4f s: %.3f\n", first.c_str(), seconds[0], second.c_str(),
                    seconds[1], ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s / %s: median %.3f of %d pairs, same pixels\n", second.c_str(), first.c_str(),
                ratios[ratios.size() / 2], runs);
    ChooseRelaxKernel(relaxKernelAutomatic);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: engine_wine_timing PHOTO.ppm RUNS [WIDTH HEIGHT [KERNEL[,KERNEL]]]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    BenchPhoto file;
    if (!ReadBenchPhoto(argv[1], file)) {
        std::fprintf(stderr, "engine_wine_timing: cannot read %s\n", argv[1]);
        return 1;
    }
    const TestImage photo =
        CornerOf(file, argc > 4 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0);
    const std::vector<std::string> names = KernelNames(argc > 5 ? argv[5] : nullptr);
    if (names.size() == 2) {
        return TimeInPairs(photo, runs, names[0], names[1]) ? 0 : 1;
    }
    for (const KernelName& kernel : kernelNames) {
        if ((!names.empty() && std::find(names.begin(), names.end(), kernel.name) == names.end()) ||
            !ChooseRelaxKernel(kernel.choice)) {
            continue;
        }
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            const double s = SmoothOnce(photo);
            if (s < 0.0) {
                std::fprintf(stderr, "engine_wine_timing: the engine failed\n");
                return 1;
            }
            seconds.push_back(s);
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%s %d x %d: fastest %.4f s, median %.4f s of %d\n", kernel.name, photo.width,
                    photo.height, seconds.front(), seconds[seconds.size() / 2], runs);
    }
    ChooseRelaxKernel(relaxKernelAutomatic);
    return 0;
}
