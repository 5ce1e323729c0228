/*
 * Hands out benchmark photographs from a cache keyed by path, where a failed read stays as an
 * empty photograph too.
 */
#include "bench/BenchPhoto.h"

#include <map>
#include <string>

const BenchPhoto& LoadBenchPhoto() {
    return LoadBenchPhotoAt(VELTANE_BENCH_PHOTO);
}

const BenchPhoto& LoadBenchPhotoAt(const char* path) {
    static std::map<std::string, BenchPhoto> photos;
    const auto found = photos.find(path);
    if (found != photos.end()) {
        return found->second;
    }
    // Map references stay valid when other paths are added later.
    BenchPhoto& photo = photos[path];
    ReadBenchPhoto(path, photo);
    return photo;
}
