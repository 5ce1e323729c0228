/*
 * Reads a binary PPM into memory, setting the dimensions only after every pixel byte has arrived,
 * so a non-zero width means success.
 */
#include <cstdio>

#include "bench/BenchPhoto.h"

bool ReadBenchPhoto(const char* path, BenchPhoto& photo) {
    photo = BenchPhoto();
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int maximum = 0;
    // The fgetc consumes the single whitespace byte after the maximum; without it the pixels would
    // start one byte early.
    if (std::fscanf(in, "P6 %d %d %d", &width, &height, &maximum) == 3 && maximum == 255 &&
        width > 0 && height > 0 && std::fgetc(in) != EOF) {
        photo.pixels.resize(static_cast<size_t>(width) * height * 3);
        if (std::fread(photo.pixels.data(), 1, photo.pixels.size(), in) == photo.pixels.size()) {
            photo.width = width;
            photo.height = height;
        } else {
            photo.pixels.clear();
        }
    }
    std::fclose(in);
    return photo.width != 0;
}
