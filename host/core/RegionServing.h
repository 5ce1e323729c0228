// Serving a requested rectangle of an image as a buffer, tightly packed or in the shape asked
// for, and writing a delivered destination buffer back. Pure functions of the images, used by
// HostSession.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "contract/HostRecord.h"
#include "host/core/HostImage.h"
#include "host/core/SessionCalls.h"

namespace veltane::host {

// Padding codes: how pixels outside the image are delivered.
constexpr int16_t paddingZero = -1;          // outside pixels are delivered as 0
constexpr int16_t paddingEdgeReplicate = -2; // outside pixels repeat the nearest edge pixel
// 0 to 255: outside pixels are delivered as that byte. Any other code makes a request that
// reaches outside the image a bad request.

struct RegionLayout {
    HostRect rect{};
    int16_t firstPlane = 0;
    int16_t lastPlane = 0;
    int16_t padding = paddingZero;
    int32_t sampleStep = 65536; // 16.16: image pixels per delivered pixel
};

// Delivered pixel (row k, column j) is image pixel (floor((left + j) * step),
// floor((top + k) * step)) with step = sampleStep / 65536; so for an integer step R the
// rectangle counts in units of R image pixels and each delivered pixel is the top-left pixel of
// its R x R block. Rows are (right - left) * planes bytes, no gaps.
//
// An empty rectangle (bottom == top or right == left) delivers an empty buffer. Returns 0, or
// hostBadRequestError for a reversed rectangle, planes outside the image, a sample step of 0 or
// less, or pixels outside the image with a padding code that has no fill; hostOutOfMemoryError
// when the buffer cannot be had.
int16_t ServeRegion(const Image8& image, const RegionLayout& layout, std::vector<uint8_t>& buffer);

// The byte that fills the gap after each row's pixels in a buffer with padded rows: no pixel
// value of its own, so that a module that reads the gap as pixels shows it in its output.
constexpr uint8_t rowGapByte = 0xA5;

// A delivered buffer in its shape: `rows` rows of `rowBytes` pixel bytes, `rowStride` bytes apart
// from `first`, inside `storage`.
struct DeliveredBuffer {
    std::vector<uint8_t> storage;
    uint8_t* first = nullptr; // null when the rectangle is empty
    int32_t rowBytes = 0;
    int32_t rowStride = 0;
    int32_t rows = 0;

    // From the first pixel to the end of the last row's pixels; empty when nothing is delivered.
    std::span<const uint8_t> Pixels() const;
    void Clear();
};

// ServeRegion in the shape asked for: the same pixels, rows `shape.rowPadding` bytes apart from
// their ends (the gaps hold rowGapByte), the first pixel where `shape.misalignment` says.
int16_t ServeRegion(const Image8& image, const RegionLayout& layout, const DeliveryShape& shape,
                    DeliveredBuffer& buffer);

bool IsEmpty(const HostRect& rect);
int32_t RegionRowBytes(const RegionLayout& layout);
// The bytes a request's rectangle needs as packed rows of its planes (0 for an empty one).
int64_t RegionBytes(const HostRect& rect, int32_t planes);

// Writes the planes of a delivered buffer (sample step 1) back into the image; pixels outside
// the image are dropped.
void CommitRegion(const std::vector<uint8_t>& buffer, const RegionLayout& layout, Image8& image);
void CommitRegion(const DeliveredBuffer& buffer, const RegionLayout& layout, Image8& image);

} // namespace veltane::host
