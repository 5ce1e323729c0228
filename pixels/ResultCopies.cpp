/*
 * Writes filtered pixels over the preview, row by row, either replacing what is there or blending
 * with it. CopyFilteredRegion finds the columns once, maps each image row to its preview row, and
 * hands the colour bytes and then each extra plane to CopyResultRow. With a mask the bytes already
 * in the preview are an input, so they must be in place beforehand, and a second run blends a
 * second time.
 */
#include "pixels/ResultCopies.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void BlendThroughMask(uint8_t* preview, const uint8_t* filtered, const uint8_t* mask,
                      int32_t count) {
    const uint32_t m = *mask;
    for (int32_t n = 0; n < count; ++n) {
        // 65793 x 255 is 2^24 - 1, so multiplying, adding half of 2^24 and shifting divides by 255
        // with rounding, and the largest sum still fits 32 bits. With m = 128, preview 100 and
        // filtered 200 this gives 50 + 100 = 150. The two terms never exceed 255 - m and m, so
        // their sum fits a byte.
        const uint32_t kept = ((255u - m) * preview[n] * 65793u + 8388608u) >> 24;
        const uint32_t taken = (m * filtered[n] * 65793u + 8388608u) >> 24;
        preview[n] = uint8_t(kept + taken);
    }
}

namespace {

void PutPixel(uint8_t* to, const uint8_t* from, const uint8_t* mask, int32_t count) {
    if (mask != nullptr) {
        BlendThroughMask(to, from, mask, count);
    } else {
        std::memcpy(to, from, size_t(count));
    }
}

} // namespace

void CopyResultRow(const uint8_t* delivered, int32_t pixelBytes, int32_t count, uint8_t* preview,
                   int32_t rowBytes, const uint8_t* mask, ZoomLevel zoom, int32_t width) {
    if (zoom.reduction > 1) {
        const ptrdiff_t sourceStep = ptrdiff_t(zoom.reduction) * pixelBytes;
        for (int32_t j = 0; j < width; ++j) {
            // The mask has one byte per image pixel, so it advances by R bytes where the delivered
            // row advances by R whole pixels.
            PutPixel(preview + ptrdiff_t(j) * count, delivered + j * sourceStep,
                     mask != nullptr ? mask + ptrdiff_t(j) * zoom.reduction : nullptr, count);
        }
        return;
    }
    const int32_t magnification = zoom.magnification;
    uint8_t* to = preview;
    for (int32_t written = 0, j = 0; written < width; ++j) {
        const uint8_t* from = delivered + ptrdiff_t(j) * pixelBytes;
        const uint8_t* maskByte = mask != nullptr ? mask + j : nullptr;
        // The width is tested here too, so the last block may be cut short: M = 4 and width 10
        // write 4, 4 and 2 pixels.
        for (int32_t repeat = 0; repeat < magnification && written < width; ++repeat) {
            PutPixel(to, from, maskByte, count);
            to += count;
            ++written;
        }
    }
    const size_t bytes = size_t(to - preview);
    // The rows below receive the finished bytes, so blending happens once per block and their
    // former content does not matter.
    for (int32_t below = 1; below < magnification; ++below) {
        std::memcpy(preview + ptrdiff_t(below) * rowBytes, preview, bytes);
    }
}

void CopyResultPlaneRow(const uint8_t* delivered, uint8_t* preview, const uint8_t* mask,
                        ZoomLevel zoom, int32_t width, int32_t pixelBytes, int32_t rowBytes) {
    CopyResultRow(delivered, pixelBytes, 1, preview, rowBytes, mask, zoom, width);
}

FilteredColumns PlaceFilteredColumns(const PreviewRect& region, const PreviewRect& view,
                                     ZoomLevel zoom) {
    const int32_t offset = int16_t(std::max(0, region.left - view.left));
    const int32_t width = region.right - region.left;
    if (zoom.reduction > 1) {
        return {offset / zoom.reduction, width / zoom.reduction};
    }
    return {offset * zoom.magnification, width * zoom.magnification};
}

void CopyFilteredRegion(const DeliveredPixels& filtered, const uint8_t* mask, int32_t maskRowStride,
                        const PreviewRect& region, const PreviewRect& view, ZoomLevel zoom,
                        const PreviewBuffers& preview) {
    const FilteredColumns columns = PlaceFilteredColumns(region, view, zoom);
    for (int32_t i = region.top; i < region.bottom; ++i) {
        const int32_t d = i - region.top;
        const int32_t g = i - view.top;
        int32_t previewRow = 0;
        if (zoom.reduction > 1) {
            // Sampling is anchored to the view's top, not the region's: with R = 4, view top 100
            // and region top 102, image rows 104 and 108 go to preview rows 1 and 2.
            if (g % zoom.reduction != 0) {
                continue;
            }
            previewRow = g / zoom.reduction;
        } else {
            previewRow = g * zoom.magnification;
        }
        // Delivered and mask rows count from the region's top, while the destination row counts
        // from the view's.
        const uint8_t* row = filtered.pixels + ptrdiff_t(d) * filtered.rowStride;
        const uint8_t* maskRow = mask != nullptr ? mask + ptrdiff_t(d) * maskRowStride : nullptr;
        CopyResultRow(row, filtered.pixelBytes, preview.colourPlanes,
                      preview.image + ptrdiff_t(previewRow) * preview.imageRowBytes +
                          ptrdiff_t(columns.first) * preview.colourPlanes,
                      preview.imageRowBytes, maskRow, zoom, columns.width);
        for (int32_t p = 0; p < preview.planeCount; ++p) {
            const PreviewPlaneTarget& plane = preview.planes[p];
            CopyResultPlaneRow(
                row + plane.pixelOffset,
                plane.buffer + ptrdiff_t(previewRow) * preview.planeRowBytes + columns.first,
                maskRow, zoom, columns.width, filtered.pixelBytes, preview.planeRowBytes);
        }
    }
}
