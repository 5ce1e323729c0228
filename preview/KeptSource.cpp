#include "preview/KeptSource.h"

#include <cstring>
#include <limits>

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "state/PreviewState.h"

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

} // namespace

bool KeptSourceServes() {
    const PreviewState& state = previewState;
    const KeptSource& kept = state.kept;
    // The plane ranges and the mask come from the host record, which stays as it is for the
    // whole dialog; what is kept ends with the dialog.
    return kept.unfiltered != nullptr && kept.viewRect == state.viewRect &&
           kept.filterInView == state.filterInView && kept.magnification == state.magnification &&
           kept.reduction == state.reduction;
}

void KeepSource(const HostFilterRecord* record, const FilterPixels& delivered) {
    ReleaseKeptSource();
    PreviewState& state = previewState;
    if (IsEmptyRect(state.filterInView) || delivered.source == nullptr ||
        delivered.dest == nullptr) {
        return;
    }
    const int64_t bytes = PreviewBufferBytes();
    if (bytes > RoomBesideBudget(record) || bytes > std::numeric_limits<int32_t>::max()) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(AllocPointer(int32_t(bytes)));
    if (block == nullptr) {
        return;
    }
    KeptSource& kept = state.kept;
    kept.unfiltered = block;
    kept.viewRect = state.viewRect;
    kept.filterInView = state.filterInView;
    kept.magnification = state.magnification;
    kept.reduction = state.reduction;
    kept.delivered = delivered;
    uint8_t* to = block;
    ForEachPreviewBuffer([&](uint8_t* buffer, int32_t size) {
        std::memcpy(to, buffer, size_t(size));
        to += size;
    });
}

FilterPixels KeptPixels() {
    return previewState.kept.delivered;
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
    if (kept.unfiltered != nullptr) {
        FreePointer(kept.unfiltered);
    }
    kept = KeptSource{};
}
