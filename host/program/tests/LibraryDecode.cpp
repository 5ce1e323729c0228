/*
 * Decodes a whole file with stb_image as the reference other tests compare with, handing back an
 * empty image and a recorded test failure if it cannot.
 */
#include "host/program/tests/LibraryDecode.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

using veltane::host::Image8;

namespace {

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

} // namespace

Image8 LibraryDecode(const std::vector<uint8_t>& bytes) {
    int width = 0;
    int height = 0;
    int planes = 0;
    // The final 0 keeps the file's own channel count, so planes matches the buffer copied below.
    const std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &planes, 0));
    if (!pixels) {
        ADD_FAILURE() << "the library cannot read it: " << stbi_failure_reason();
        return {};
    }
    Image8 image(width, height, planes);
    std::copy(pixels.get(), pixels.get() + image.pixels.size(), image.pixels.begin());
    return image;
}
