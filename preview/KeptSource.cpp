#include "preview/KeptSource.h"

#include <cstring>
#include <limits>

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "preview/PreviewState.h"

namespace {

// Visits every preview buffer that is present with its size, always in the same order: the
// image, the transparency, the layer masks, the inverted layer masks.
template <typename Visit> void ForEachPreviewBuffer(Visit visit) {
    PreviewState& state = previewState;
    const auto present = [&](uint8_t* buffer, int32_t size) {
        if (buffer != nullptr) {
            visit(buffer, size);
        }
    };
    present(state.imageBuffer, state.imageBufferSize);
    present(state.transparencyBuffer, state.planeBufferSize);
    for (int16_t i = 0; state.layerMaskBuffers != nullptr && i < state.layerMaskBufferCount; ++i) {
        present(state.layerMaskBuffers[i], state.planeBufferSize);
    }
    for (int16_t i = 0; state.invertedMaskBuffers != nullptr && i < state.invertedMaskBufferCount;
         ++i) {
        present(state.invertedMaskBuffers[i], state.planeBufferSize);
    }
}

int64_t PreviewBufferBytes() {
    int64_t total = 0;
    ForEachPreviewBuffer([&](uint8_t*, int32_t size) { total += size; });
    return total;
}

// The most the module may use is the host's limit; its buffer budget is already set aside.
int64_t RoomBesideBudget(const HostFilterRecord* record) {
    return int64_t{record->memoryLimit} - record->bufferBudget;
}

void CopyRows(uint8_t* to, int32_t toStride, const uint8_t* from, int32_t fromStride,
              int32_t rowBytes, int32_t rows) {
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(to + ptrdiff_t(y) * toStride, from + ptrdiff_t(y) * fromStride,
                    size_t(rowBytes));
    }
}

} // namespace

bool KeptSourceServes() {
    const PreviewState& state = previewState;
    const KeptSource& kept = state.kept;
    // The plane ranges and the mask come from the host record, which stays as it is for the
    // whole dialog; the copy ends with the dialog.
    return kept.block != nullptr && kept.viewRect == state.viewRect &&
           kept.filterInView == state.filterInView && kept.magnification == state.magnification &&
           kept.reduction == state.reduction;
}

void KeepSource(const HostFilterRecord* record, const FilterPixels& delivered, int32_t pixelBytes) {
    ReleaseKeptSource();
    PreviewState& state = previewState;
    const int32_t width = state.filterInView.right - state.filterInView.left;
    const int32_t height = state.filterInView.bottom - state.filterInView.top;
    if (width <= 0 || height <= 0 || pixelBytes <= 0 || delivered.source == nullptr) {
        return;
    }
    const int64_t rowBytes = int64_t{width} * pixelBytes;
    const int64_t pixelBytesTotal = rowBytes * height;
    const int64_t maskBytes = delivered.mask != nullptr ? int64_t{width} * height : 0;
    const int64_t total = 2 * pixelBytesTotal + maskBytes + PreviewBufferBytes();
    if (total > RoomBesideBudget(record) || total > std::numeric_limits<int32_t>::max()) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(AllocPointer(int32_t(total)));
    if (block == nullptr) {
        return;
    }
    KeptSource& kept = state.kept;
    kept.block = block;
    kept.viewRect = state.viewRect;
    kept.filterInView = state.filterInView;
    kept.magnification = state.magnification;
    kept.reduction = state.reduction;
    kept.rowBytes = int32_t(rowBytes);
    kept.source = block;
    kept.dest = kept.source + pixelBytesTotal;
    kept.mask = maskBytes != 0 ? kept.dest + pixelBytesTotal : nullptr;
    kept.maskRowBytes = width;
    kept.unfiltered = kept.dest + pixelBytesTotal + maskBytes;
    CopyRows(kept.source, kept.rowBytes, delivered.source, delivered.sourceRowStride, kept.rowBytes,
             height);
    if (kept.mask != nullptr) {
        CopyRows(kept.mask, width, delivered.mask, delivered.maskRowStride, width, height);
    }
    uint8_t* to = kept.unfiltered;
    ForEachPreviewBuffer([&](uint8_t* buffer, int32_t size) {
        std::memcpy(to, buffer, size_t(size));
        to += size;
    });
}

FilterPixels KeptPixels() {
    const KeptSource& kept = previewState.kept;
    return FilterPixels{kept.source,   kept.rowBytes, kept.dest,
                        kept.rowBytes, kept.mask,     kept.maskRowBytes};
}

void RestoreUnfilteredView() {
    const uint8_t* from = previewState.kept.unfiltered;
    if (from == nullptr) {
        return;
    }
    ForEachPreviewBuffer([&](uint8_t* buffer, int32_t size) {
        std::memcpy(buffer, from, size_t(size));
        from += size;
    });
}

void ReleaseKeptSource() {
    KeptSource& kept = previewState.kept;
    if (kept.block != nullptr) {
        FreePointer(kept.block);
    }
    kept = KeptSource{};
}
