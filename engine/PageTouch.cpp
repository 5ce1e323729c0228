#include "engine/PageTouch.h"

#include <cstdint>

namespace {

// The smallest page of the systems the engine runs on; larger pages are only touched more often.
constexpr size_t pageBytes = 4096;

} // namespace

void TouchPages(void* block, size_t bytes) {
    if (block == nullptr || bytes == 0) {
        return;
    }
    // Volatile: the writes are the point, though nothing reads them back.
    volatile uint8_t* const first = static_cast<uint8_t*>(block);
    for (size_t at = 0; at < bytes; at += pageBytes) {
        first[at] = 0;
    }
    first[bytes - 1] = 0;
}
