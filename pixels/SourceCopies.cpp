/*
 * Fills the image buffer and the extra planes from delivered source pixels, splitting each
 * interleaved pixel into its colour bytes and single plane bytes. CopySampledView takes a whole
 * view that is already at preview resolution. ExpandViewRow takes one image row and calls
 * ExpandDeliveredRow once for the colour and once per plane, so a magnified view can be filled row
 * by row.
 */
#include "pixels/SourceCopies.h"

#include <cstddef>
#include <cstring>

void CopySampledView(const DeliveredPixels& source, const PreviewBuffers& preview, int32_t rows,
                     int32_t columns) {
    const size_t colourBytes = size_t(preview.colourPlanes);
    for (int32_t k = 0; k < rows; ++k) {
        const uint8_t* from = source.pixels + ptrdiff_t(k) * source.rowStride;
        uint8_t* to = preview.image + ptrdiff_t(k) * preview.imageRowBytes;
        // When a delivered pixel holds nothing but colour, both sides are packed alike and the row
        // goes in one copy; otherwise the bytes after the colour must be skipped pixel by pixel.
        if (source.pixelBytes == preview.colourPlanes) {
            std::memcpy(to, from, colourBytes * size_t(columns));
        } else {
            for (int32_t j = 0; j < columns; ++j) {
                std::memcpy(to + colourBytes * size_t(j), from + ptrdiff_t(j) * source.pixelBytes,
                            colourBytes);
            }
        }
        for (int32_t p = 0; p < preview.planeCount; ++p) {
            const PreviewPlaneTarget& plane = preview.planes[p];
            uint8_t* planeRow = plane.buffer + ptrdiff_t(k) * preview.planeRowBytes;
            for (int32_t j = 0; j < columns; ++j) {
                planeRow[j] = from[ptrdiff_t(j) * source.pixelBytes + plane.pixelOffset];
            }
        }
    }
}

void ExpandDeliveredRow(const uint8_t* delivered, int32_t pixelBytes, int32_t pixelOffset,
                        int32_t count, int32_t pixels, int32_t magnification, uint8_t* row,
                        int32_t rowBytes) {
    uint8_t* to = row;
    for (int32_t j = 0; j < pixels; ++j) {
        const uint8_t* from = delivered + ptrdiff_t(j) * pixelBytes + pixelOffset;
        // Whole blocks are written with no width limit, so the buffer row needs room for pixels x
        // M x count bytes.
        for (int32_t repeat = 0; repeat < magnification; ++repeat, to += count) {
            std::memcpy(to, from, size_t(count));
        }
    }
    const size_t written = size_t(to - row);
    for (int32_t below = 1; below < magnification; ++below) {
        // rowBytes must be at least the written length, or source and destination of this copy
        // would overlap.
        std::memcpy(row + ptrdiff_t(below) * rowBytes, row, written);
    }
}

void ExpandViewRow(const uint8_t* delivered, int32_t pixelBytes, const PreviewBuffers& preview,
                   int32_t imageRow, int32_t pixels, int32_t magnification) {
    // At M = 4, image row 5 fills buffer rows 20 to 23.
    const ptrdiff_t firstBufferRow = ptrdiff_t(imageRow) * magnification;
    ExpandDeliveredRow(delivered, pixelBytes, 0, preview.colourPlanes, pixels, magnification,
                       preview.image + firstBufferRow * preview.imageRowBytes,
                       preview.imageRowBytes);
    for (int32_t p = 0; p < preview.planeCount; ++p) {
        const PreviewPlaneTarget& plane = preview.planes[p];
        ExpandDeliveredRow(delivered, pixelBytes, plane.pixelOffset, 1, pixels, magnification,
                           plane.buffer + firstBufferRow * preview.planeRowBytes,
                           preview.planeRowBytes);
    }
}
