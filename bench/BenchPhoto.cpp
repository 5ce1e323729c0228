#include "bench/BenchPhoto.h"

#include <cstdio>

const BenchPhoto& LoadBenchPhoto() {
    static const BenchPhoto photo = [] {
        BenchPhoto loaded;
        std::FILE* in = std::fopen(VELTANE_BENCH_PHOTO, "rb");
        if (in == nullptr) {
            return loaded;
        }
        int width = 0;
        int height = 0;
        int maximum = 0;
        if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
            std::fgetc(in) != EOF) {
            loaded.pixels.resize(static_cast<size_t>(width) * height * 3);
            if (std::fread(loaded.pixels.data(), 1, loaded.pixels.size(), in) ==
                loaded.pixels.size()) {
                loaded.width = width;
                loaded.height = height;
            }
        }
        std::fclose(in);
        return loaded;
    }();
    return photo;
}
