/*
 * Sends working memory through the seam's callbacks or, where one is null, to malloc and free; set
 * both or neither, so that allocators match.
 */
#include "engine/EngineSeam.h"

#include <cstdlib>

void* EngineAllocate(const EngineSeam* seam, size_t bytes) {
    if (seam->allocate != nullptr) {
        return seam->allocate(seam->context, bytes);
    }
    return std::malloc(bytes);
}

void EngineRelease(const EngineSeam* seam, void* block) {
    if (block == nullptr) {
        return;
    }
    if (seam->release != nullptr) {
        seam->release(seam->context, block);
        return;
    }
    std::free(block);
}
