/*
 * Copies rectangles of image pixels into a buffer and back again. Serving checks the layout, maps
 * delivered rows and columns to image coordinates, sizes and fills the storage, then copies whole
 * rows, or single pixels where scaling or outside pixels are involved. Committing needs the layout
 * the buffer was served with, because the buffer records its row geometry but not its rectangle or
 * planes. Nothing is kept between calls except in the caller's buffer and image.
 */
#include "host/core/RegionServing.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "host/core/HostResultCodes.h"

namespace veltane::host {

namespace {

// Beyond this a delivery is refused as out of memory instead of being attempted.
constexpr int64_t maximumDeliveryBytes = int64_t(1) << 30;

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -32768 /
// 65536 gives 0, but its floor is -1. Without this, a coordinate just left of or above the image
// would pass for column or row 0.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

// The image coordinate of delivered index `index` counted from `origin` (in delivered units).
int64_t ImageCoordinate(int32_t origin, int32_t index, int32_t sampleStep) {
    // The product is formed in 64 bits because it can outgrow 32. Origin 3, index 1 and step
    // 131072 give 4 * 131072 / 65536 = 8; step 32768 gives 2.
    return FloorDivide((int64_t(origin) + index) * sampleStep, 65536);
}

// Whether the rectangle lies wholly inside the image.
bool Inside(const HostRect& rect, const Image8& image) {
    return rect.left >= 0 && rect.top >= 0 && rect.right <= image.width &&
           rect.bottom <= image.height;
}

// Copies `width` pixels of `planes` bytes each between rows whose pixels are `fromStep` and
// `toStep` bytes apart: one block when both are packed.
void CopyPixels(const uint8_t* from, int32_t fromStep, uint8_t* to, int32_t toStep, int32_t width,
                int32_t planes) {
    // Otherwise the loop leaves the bytes between destination pixels alone, which keeps the
    // image's other planes intact during a commit.
    if (fromStep == planes && toStep == planes) {
        std::memcpy(to, from, size_t(width) * size_t(planes));
        return;
    }
    for (int32_t j = 0; j < width; ++j, from += fromStep, to += toStep) {
        std::memcpy(to, from, size_t(planes));
    }
}

} // namespace

// Tests for equal edges only; a rectangle with reversed edges is not empty by this test, so
// ServeRegion rejects those first.
bool IsEmpty(const HostRect& rect) {
    return rect.bottom == rect.top || rect.right == rect.left;
}

int32_t RegionRowBytes(const RegionLayout& layout) {
    if (IsEmpty(layout.rect)) {
        return 0;
    }
    return (int32_t(layout.rect.right) - layout.rect.left) *
           (int32_t(layout.lastPlane) - layout.firstPlane + 1);
}

int64_t RegionBytes(const HostRect& rect, int32_t planes) {
    if (IsEmpty(rect)) {
        return 0;
    }
    // Widened before multiplying: 30000 x 30000 pixels of 3 planes are 2700000000 bytes, more than
    // an int32_t holds.
    return (int64_t(rect.right) - rect.left) * (int64_t(rect.bottom) - rect.top) * planes;
}

std::span<const uint8_t> DeliveredBuffer::Pixels() const {
    if (first == nullptr || rows <= 0) {
        return {};
    }
    // The gap after the last row is left out: 3 rows of 10 bytes with a stride of 14 give 2 * 14 +
    // 10 = 38.
    return {first, size_t(rows - 1) * size_t(rowStride) + size_t(rowBytes)};
}

void DeliveredBuffer::Clear() {
    // Clearing a vector keeps its capacity, so the next delivery can reuse the memory.
    storage.clear();
    first = nullptr;
    rowBytes = 0;
    rowStride = 0;
    rows = 0;
}

// Lends the caller's vector to the shaped overload and takes it back. The default shape has no
// gaps and no offset, so the storage is exactly the packed rows; after an error the vector comes
// back empty.
int16_t ServeRegion(const Image8& image, const RegionLayout& layout, std::vector<uint8_t>& buffer) {
    DeliveredBuffer delivered;
    delivered.storage = std::move(buffer);
    const int16_t result = ServeRegion(image, layout, DeliveryShape{}, delivered);
    buffer = std::move(delivered.storage);
    return result;
}

int16_t ServeRegion(const Image8& image, const RegionLayout& layout, const DeliveryShape& shape,
                    DeliveredBuffer& buffer) {
    buffer.Clear();
    const HostRect& rect = layout.rect;
    if (rect.bottom < rect.top || rect.right < rect.left) {
        return hostBadRequestError;
    }
    // Decided before the plane and shape checks, so an empty rectangle succeeds whatever those
    // fields hold.
    if (IsEmpty(rect)) {
        return 0;
    }
    if (layout.firstPlane < 0 || layout.lastPlane < layout.firstPlane ||
        layout.lastPlane >= image.planes || layout.sampleStep <= 0 || shape.rowPadding < 0 ||
        (shape.misalignment && (*shape.misalignment < 0 || *shape.misalignment > 63))) {
        return hostBadRequestError;
    }
    const int32_t width = int32_t(rect.right) - rect.left;
    const int32_t height = int32_t(rect.bottom) - rect.top;
    const int32_t planes = int32_t(layout.lastPlane) - layout.firstPlane + 1;

    // Which image columns and rows the delivered pixels stand for, and whether any lies outside.
    std::vector<int64_t> columns(static_cast<size_t>(width));
    std::vector<int64_t> rows(static_cast<size_t>(height));
    bool outside = false;
    for (int32_t j = 0; j < width; ++j) {
        columns[size_t(j)] = ImageCoordinate(rect.left, j, layout.sampleStep);
        outside = outside || columns[size_t(j)] < 0 || columns[size_t(j)] >= image.width;
    }
    for (int32_t k = 0; k < height; ++k) {
        rows[size_t(k)] = ImageCoordinate(rect.top, k, layout.sampleStep);
        outside = outside || rows[size_t(k)] < 0 || rows[size_t(k)] >= image.height;
    }
    const bool replicate = layout.padding == paddingEdgeReplicate;
    const bool fill =
        layout.padding == paddingZero || (layout.padding >= 0 && layout.padding <= 255);
    // Replicating needs at least one pixel to repeat: a width or height of 0 would give the clamps
    // below an upper bound of -1.
    if (outside &&
        (!(replicate || fill) || (replicate && (image.width == 0 || image.height == 0)))) {
        return hostBadRequestError;
    }
    const uint8_t fillByte = layout.padding >= 0 ? uint8_t(layout.padding) : uint8_t(0);

    const int64_t rowBytes = int64_t(width) * planes;
    const int64_t rowStride = rowBytes + shape.rowPadding;
    // Room to move the first pixel to any distance from a 64-byte boundary.
    const int64_t slack = shape.misalignment ? 63 : 0;
    const int64_t bytes = rowStride * height + slack;
    if (bytes > maximumDeliveryBytes) {
        return hostOutOfMemoryError;
    }
    try {
        // Every byte starts as the fill value, so the copy loop can simply skip outside pixels.
        // This must come before `first` is computed, since assigning may move the storage.
        buffer.storage.assign(size_t(bytes), fillByte);
    } catch (const std::bad_alloc&) {
        buffer.Clear();
        return hostOutOfMemoryError;
    }
    size_t offset = 0;
    if (shape.misalignment) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.storage.data()) % 64;
        // With misalignment 5 and storage 16 bytes past a boundary, the offset is (5 + 64 - 16) %
        // 64 = 53, and 16 + 53 = 64 + 5. The offset is at most 63, which the slack covers.
        offset = (size_t(*shape.misalignment) + 64 - at) % 64;
    }
    buffer.first = buffer.storage.data() + offset;
    buffer.rowBytes = int32_t(rowBytes);
    buffer.rowStride = int32_t(rowStride);
    buffer.rows = height;
    if (shape.rowPadding > 0) {
        for (int32_t k = 0; k < height; ++k) {
            std::memset(buffer.first + size_t(k) * size_t(rowStride) + size_t(rowBytes), rowGapByte,
                        size_t(shape.rowPadding));
        }
    }

    if (layout.sampleStep == 65536 && !outside) {
        // Every delivered pixel is the image pixel at the same place: whole rows at a time.
        for (int32_t k = 0; k < height; ++k) {
            CopyPixels(image.Pixel(rect.left, rect.top + k) + layout.firstPlane, image.planes,
                       buffer.first + size_t(k) * size_t(rowStride), planes, width, planes);
        }
        return 0;
    }
    for (int32_t k = 0; k < height; ++k) {
        int64_t y = rows[size_t(k)];
        const bool rowInside = y >= 0 && y < image.height;
        if (!rowInside && !replicate) {
            continue;
        }
        // Changes the coordinate only when replicating, since other outside rows were skipped
        // above. In an image 5 pixels high, row -2 becomes 0 and row 7 becomes 4.
        y = std::clamp<int64_t>(y, 0, image.height - 1);
        uint8_t* out = buffer.first + size_t(k) * size_t(rowStride);
        for (int32_t j = 0; j < width; ++j, out += planes) {
            int64_t x = columns[size_t(j)];
            if ((x < 0 || x >= image.width) && !replicate) {
                continue;
            }
            x = std::clamp<int64_t>(x, 0, image.width - 1);
            const uint8_t* pixel = image.Pixel(int32_t(x), int32_t(y)) + layout.firstPlane;
            std::copy(pixel, pixel + planes, out);
        }
    }
    return 0;
}

namespace {

// Writes only the planes firstPlane to lastPlane, which must exist in the image, and ignores the
// layout's sample step and padding. A rectangle wholly inside goes row by row; otherwise each
// pixel is tested.
void CommitRows(const uint8_t* first, int32_t rowStride, const RegionLayout& layout,
                Image8& image) {
    const int32_t width = int32_t(layout.rect.right) - layout.rect.left;
    const int32_t height = int32_t(layout.rect.bottom) - layout.rect.top;
    const int32_t planes = int32_t(layout.lastPlane) - layout.firstPlane + 1;
    if (Inside(layout.rect, image)) {
        for (int32_t k = 0; k < height; ++k) {
            CopyPixels(first + size_t(k) * size_t(rowStride), planes,
                       image.Pixel(layout.rect.left, layout.rect.top + k) + layout.firstPlane,
                       image.planes, width, planes);
        }
        return;
    }
    for (int32_t k = 0; k < height; ++k) {
        const int32_t y = layout.rect.top + k;
        for (int32_t j = 0; j < width; ++j) {
            const int32_t x = layout.rect.left + j;
            if (!image.Contains(x, y)) {
                continue;
            }
            const uint8_t* from = first + size_t(k) * size_t(rowStride) + size_t(j) * planes;
            std::copy(from, from + planes, image.Pixel(x, y) + layout.firstPlane);
        }
    }
}

} // namespace

void CommitRegion(const std::vector<uint8_t>& buffer, const RegionLayout& layout, Image8& image) {
    if (IsEmpty(layout.rect)) {
        return;
    }
    const int32_t rowBytes = RegionRowBytes(layout);
    const int32_t height = int32_t(layout.rect.bottom) - layout.rect.top;
    // A buffer too short for the rectangle changes nothing, rather than being committed in part.
    if (buffer.size() < size_t(rowBytes) * size_t(height)) {
        return;
    }
    CommitRows(buffer.data(), rowBytes, layout, image);
}

void CommitRegion(const DeliveredBuffer& buffer, const RegionLayout& layout, Image8& image) {
    // Rows and row bytes must still match the layout, so a buffer served for a different size is
    // not written. The stride is passed on separately, which keeps gap bytes out of the image.
    if (IsEmpty(layout.rect) || buffer.first == nullptr ||
        buffer.rows != int32_t(layout.rect.bottom) - layout.rect.top ||
        buffer.rowBytes != RegionRowBytes(layout)) {
        return;
    }
    CommitRows(buffer.first, buffer.rowStride, layout, image);
}

} // namespace veltane::host
