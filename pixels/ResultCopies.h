// Copies of the filtered region into the preview buffers at the current zoom, mixed through
// the selection mask where the host applies it.
#pragma once

#include <cstdint>

#include "pixels/PreviewBuffers.h"
#include "pixels/PreviewGeometry.h"
#include "pixels/ZoomSteps.h"

// Each of `count` preview bytes becomes the nearest integer of (255 - m) x d / 255 plus that of
// m x s / 255, with the one mask byte m for all of them: 0 keeps the preview, 255 takes the
// filtered byte.
void BlendThroughMask(uint8_t* preview, const uint8_t* filtered, const uint8_t* mask,
                      int32_t count);

// Writes `width` preview pixels of `count` bytes from a delivered row (P bytes per pixel):
// at R = 1 each delivered pixel M times side by side, then the written bytes into the M - 1
// rows below (`rowBytes` apart); at R > 1 every R-th delivered pixel once. With a mask, each
// pixel is mixed by the mask byte of its delivered pixel instead of copied.
void CopyResultRow(const uint8_t* delivered, int32_t pixelBytes, int32_t count, uint8_t* preview,
                   int32_t rowBytes, const uint8_t* mask, ZoomLevel zoom, int32_t width);

// The same for one one-byte plane.
void CopyResultPlaneRow(const uint8_t* delivered, uint8_t* preview, const uint8_t* mask,
                        ZoomLevel zoom, int32_t width, int32_t pixelBytes, int32_t rowBytes);

// Where the filtered region lands in the preview, in preview pixels.
struct FilteredColumns {
    int32_t first; // X0
    int32_t width; // W
};
FilteredColumns PlaceFilteredColumns(const PreviewRect& region, const PreviewRect& view,
                                     ZoomLevel zoom);

// The filtered pixels of `region` (image coordinates, inside `view`) into the preview: the
// colour bytes into the image and each plane target's byte into its plane. `mask`, when not
// null, holds one byte per pixel of the region from its top-left, rows `maskRowStride` apart.
void CopyFilteredRegion(const DeliveredPixels& filtered, const uint8_t* mask, int32_t maskRowStride,
                        const PreviewRect& region, const PreviewRect& view, ZoomLevel zoom,
                        const PreviewBuffers& preview);
