// The benchmark photograph, read once from the PPM that the build makes.
#pragma once

#include <cstdint>
#include <vector>

struct BenchPhoto {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels; // RGB, rows of 3 * width bytes
};

// The photograph, or an empty one (width 0) when it cannot be read.
const BenchPhoto& LoadBenchPhoto();

// The photograph at `path`, read once per path; empty when it cannot be read.
const BenchPhoto& LoadBenchPhotoAt(const char* path);

// A binary PPM with 8-bit samples from `path`; false, and `photo` left empty, when it is not one.
bool ReadBenchPhoto(const char* path, BenchPhoto& photo);
