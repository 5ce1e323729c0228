// The pixel map the preview hands to the host's display callback, and the list of one-byte
// planes (transparency, layer masks) that travels with it. Fixed layouts shared by the module
// and the reference host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/HostRecord.h"

struct DisplayMaskRecord {
    DisplayMaskRecord* next; // null for the last
    uint8_t* data;
    int32_t rowStride;
    int32_t pixelStride;
    int32_t kind; // displayMaskKindPlain or displayMaskKindInverted
};

constexpr int32_t displayMaskKindPlain = 0;    // transparency, layer mask: 255 shows the pixel
constexpr int32_t displayMaskKindInverted = 4; // inverted layer mask: 0 shows the pixel

// Top, left, bottom, right in pixels of the map; bottom and right exclusive.
struct DisplayBounds {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

struct DisplayPixelMap {
    int32_t version; // 1
    DisplayBounds bounds;
    int32_t imageMode;
    int32_t rowStride;
    int32_t pixelStride; // interleaved bytes per pixel
    int32_t planeStride; // 1
    uint8_t* pixels;
    void* reserved28;
    DisplayMaskRecord* maskList;
    int32_t reserved30;
    int32_t reserved34;
};

VELTANE_CHECK_OFFSET(DisplayMaskRecord, next, 0);
VELTANE_CHECK_OFFSET(DisplayMaskRecord, data, 4);
VELTANE_CHECK_OFFSET(DisplayMaskRecord, rowStride, 8);
VELTANE_CHECK_OFFSET(DisplayMaskRecord, pixelStride, 12);
VELTANE_CHECK_OFFSET(DisplayMaskRecord, kind, 16);
static_assert(sizeof(DisplayMaskRecord) == 20);

VELTANE_CHECK_OFFSET(DisplayPixelMap, version, 0);
VELTANE_CHECK_OFFSET(DisplayPixelMap, bounds, 4);
VELTANE_CHECK_OFFSET(DisplayPixelMap, imageMode, 20);
VELTANE_CHECK_OFFSET(DisplayPixelMap, rowStride, 24);
VELTANE_CHECK_OFFSET(DisplayPixelMap, pixelStride, 28);
VELTANE_CHECK_OFFSET(DisplayPixelMap, planeStride, 32);
VELTANE_CHECK_OFFSET(DisplayPixelMap, pixels, 36);
VELTANE_CHECK_OFFSET(DisplayPixelMap, reserved28, 40);
VELTANE_CHECK_OFFSET(DisplayPixelMap, maskList, 44);
VELTANE_CHECK_OFFSET(DisplayPixelMap, reserved30, 48);
VELTANE_CHECK_OFFSET(DisplayPixelMap, reserved34, 52);
static_assert(sizeof(DisplayPixelMap) == 56);
