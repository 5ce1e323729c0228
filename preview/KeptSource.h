// The preview's copy of the host's full-resolution delivery, kept between changes of a value
// while the view stays put: the host's request cannot be stopped once made, so those changes
// filter the copy again and ask the host for nothing.
#pragma once

#include <cstdint>

struct HostFilterRecord;

// The pixels one filter run of the preview reads and writes.
struct FilterPixels {
    uint8_t* source;
    int32_t sourceRowStride;
    uint8_t* dest;
    int32_t destRowStride;
    const uint8_t* mask; // from the region's top-left; null when nothing is mixed through it
    int32_t maskRowStride;
};

// A copy is kept for the current view, zoom and filtered region.
bool KeptSourceServes();

// Copies the delivery for filterInView (`pixelBytes` per pixel) and the preview's buffers as
// the fetch left them, when the copy fits in what the host's memory limit leaves beside the
// module's buffer budget and the utility library has the block; otherwise keeps nothing.
void KeepSource(const HostFilterRecord* record, const FilterPixels& delivered, int32_t pixelBytes);

// The kept source, and its own destination for the engine to write.
FilterPixels KeptPixels();

// The preview's buffers back as the fetch of the kept view left them.
void RestoreUnfilteredView();

void ReleaseKeptSource();
