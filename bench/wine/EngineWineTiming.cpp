// The 32-bit engine's own speed under Wine, by strip kernel: the benchmark photograph (a PPM
// given on the command line, optionally its top-left corner only) smoothed at the defaults on one
// thread, the band server serving in place. Prints the fastest and the median of N runs of each
// kernel, the figures that compare builds on a machine shared with others.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "engine/RelaxKernel.h"
#include "engine/tests/EngineTestSupport.h"

namespace {

bool ReadPhoto(const char* path, int32_t cropWidth, int32_t cropHeight, TestImage& image) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int maximum = 0;
    bool read = false;
    if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
        std::fgetc(in) != EOF) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
        read = std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size();
        const int32_t w = cropWidth > 0 ? std::min(cropWidth, width) : width;
        const int32_t h = cropHeight > 0 ? std::min(cropHeight, height) : height;
        image = MakeImage(h, w, 3);
        for (int32_t y = 0; y < h; ++y) {
            std::memcpy(image.pixels.data() + static_cast<size_t>(y) * w * 3,
                        pixels.data() + static_cast<size_t>(y) * width * 3,
                        static_cast<size_t>(w) * 3);
        }
    }
    std::fclose(in);
    return read;
}

double SmoothOnce(const TestImage& photo) {
    TestHost host;
    host.source = &photo;
    host.servesInPlace = true;
    host.output = MakeImage(photo.height, photo.width, 3);
    EngineSeam seam = MakeSeam(&host, 3.0f, 25.0f, 5, 0, 64 << 20, /*inDialog=*/false);
    seam.threads = 1;
    const auto start = std::chrono::steady_clock::now();
    const int16_t result = SmoothArea(&seam, photo.height, photo.width);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result == 0 ? seconds : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine_wine_timing PHOTO.ppm RUNS [WIDTH HEIGHT]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    TestImage photo;
    if (!ReadPhoto(argv[1], argc > 4 ? std::atoi(argv[3]) : 0, argc > 4 ? std::atoi(argv[4]) : 0,
                   photo)) {
        std::fprintf(stderr, "engine_wine_timing: cannot read %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char* name;
        RelaxKernelChoice choice;
    } kernels[] = {{"avx2", relaxKernelAvx2}, {"sse2", relaxKernelSse2}};
    for (const auto& kernel : kernels) {
        if (!ChooseRelaxKernel(kernel.choice)) {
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
