// Image files of every readable format (the first byte chooses it), through the header and data
// checks and the decoder.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    constexpr ImageFormat formats[] = {ImageFormat::png, ImageFormat::bmp, ImageFormat::tga,
                                       ImageFormat::jpeg, ImageFormat::pnm};
    const ImageFormat format = formats[data[0] % 5];
    try {
        const veltane::host::Image8 image =
            DecodeImage(std::span<const uint8_t>(data + 1, size - 1), format, "f");
        if (image.pixels.size() != image.RowBytes() * size_t(image.height)) {
            __builtin_trap();
        }
    } catch (const JobError&) {
    }
    return 0;
}
