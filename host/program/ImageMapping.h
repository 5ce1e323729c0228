// How the host describes an image file to a filter module: grey files are image mode 1 with one
// colour plane, colour files mode 3 with three; an alpha channel is the layer's transparency and
// never a colour plane, so a filter run cannot change it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/program/Image.h"

constexpr int16_t imageModeGrey = 1;
constexpr int16_t imageModeRgb = 3;

struct HostImage {
    int32_t width = 0;
    int32_t height = 0;
    int16_t imageMode = 0;
    int16_t planeCount = 0;       // colour planes, interleaved in `colour`
    std::vector<uint8_t> colour;  // planeCount bytes per pixel, rows top to bottom
    bool hasTransparency = false; // the file has an alpha channel
    std::vector<uint8_t> alpha;   // one byte per pixel when hasTransparency
};

// Splits a file's image into colour planes and transparency. Throws JobError for channel
// counts other than 1 to 4.
HostImage MapToHost(const Image& image);

// The file image of a host image: the colour planes with the transparency put back.
Image MapFromHost(const HostImage& image);
