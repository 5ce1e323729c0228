// How the preview's pixel copies see the buffers on both sides: the pixels a host delivered,
// interleaved with a row stride, and the preview's image buffer with its one-byte planes.
#pragma once

#include <cstdint>

struct DeliveredPixels {
    const uint8_t* pixels; // first byte of the first delivered pixel
    int32_t rowStride;
    int32_t pixelBytes; // P: interleaved planes per delivered pixel
};

// One one-byte plane of the preview (transparency, a layer mask) and the byte of a delivered
// pixel that it takes.
struct PreviewPlaneTarget {
    uint8_t* buffer;
    int32_t pixelOffset;
};

struct PreviewBuffers {
    uint8_t* image; // colourPlanes interleaved bytes per preview pixel
    int32_t imageRowBytes;
    int32_t colourPlanes;
    const PreviewPlaneTarget* planes; // one byte per preview pixel each
    int32_t planeCount;
    int32_t planeRowBytes;
};
