#include "bench/BenchPhoto.h"

const BenchPhoto& LoadBenchPhoto() {
    static const BenchPhoto photo = [] {
        BenchPhoto loaded;
        ReadBenchPhoto(VELTANE_BENCH_PHOTO, loaded);
        return loaded;
    }();
    return photo;
}
