#include "preview/PreviewBuffers.h"

#include "contract/UtilityLibrary.h"
#include "preview/PreviewState.h"

namespace {

void Release(uint8_t*& buffer) {
    if (buffer != nullptr) {
        FreePointer(buffer);
        buffer = nullptr;
    }
}

void ReleasePlanes(uint8_t**& buffers, int16_t count) {
    if (buffers == nullptr) {
        return;
    }
    for (int16_t plane = 0; plane < count; ++plane) {
        Release(buffers[plane]);
    }
    FreePointer(buffers);
    buffers = nullptr;
}

} // namespace

void ReleasePreviewBuffers() {
    Release(previewState.imageBuffer);
    Release(previewState.imageCopy);
    Release(previewState.transparencyBuffer);
    Release(previewState.transparencyCopy);
    ReleasePlanes(previewState.layerMaskBuffers, previewState.layerMaskBufferCount);
    ReleasePlanes(previewState.layerMaskCopies, previewState.layerMaskBufferCount);
    ReleasePlanes(previewState.invertedMaskBuffers, previewState.invertedMaskBufferCount);
    ReleasePlanes(previewState.invertedMaskCopies, previewState.invertedMaskBufferCount);
    previewState.layerMaskBufferCount = 0;
    previewState.invertedMaskBufferCount = 0;
}
