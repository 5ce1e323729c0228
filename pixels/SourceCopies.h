// Copies of the unfiltered source into the preview buffers: a sampled view one delivered pixel
// per preview pixel, or a magnified view one delivered row at a time, each pixel repeated as an
// M x M block.
#pragma once

#include <cstdint>

#include "pixels/PreviewBuffers.h"

// Rows x columns delivered pixels into the buffers from their first bytes: the colour bytes
// into the image, each plane target's byte into its plane.
void CopySampledView(const DeliveredPixels& source, const PreviewBuffers& preview, int32_t rows,
                     int32_t columns);

// `count` bytes from `pixelOffset` of each of `pixels` delivered pixels (P bytes apart), each
// written M times side by side into `row`; then the row copied into the M - 1 rows below.
void ExpandDeliveredRow(const uint8_t* delivered, int32_t pixelBytes, int32_t pixelOffset,
                        int32_t count, int32_t pixels, int32_t magnification, uint8_t* row,
                        int32_t rowBytes);

// One delivered image row into view row `imageRow` of the magnified preview: colour and every
// plane target, M buffer rows each.
void ExpandViewRow(const uint8_t* delivered, int32_t pixelBytes, const PreviewBuffers& preview,
                   int32_t imageRow, int32_t pixels, int32_t magnification);
