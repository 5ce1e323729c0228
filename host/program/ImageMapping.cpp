#include "host/program/ImageMapping.h"

#include "host/program/JobError.h"

HostImage MapToHost(const Image& image) {
    HostImage host;
    host.width = image.width;
    host.height = image.height;
    switch (image.channels) {
    case 1:
    case 2:
        host.imageMode = imageModeGrey;
        host.planeCount = 1;
        break;
    case 3:
    case 4:
        host.imageMode = imageModeRgb;
        host.planeCount = 3;
        break;
    default:
        throw JobError("images with " + std::to_string(image.channels) +
                       " channels are not supported");
    }
    host.hasTransparency = image.channels == 2 || image.channels == 4;

    const size_t pixelCount = static_cast<size_t>(image.width) * image.height;
    const size_t planes = static_cast<size_t>(host.planeCount);
    const size_t channels = static_cast<size_t>(image.channels);
    host.colour.resize(pixelCount * planes);
    if (host.hasTransparency) {
        host.alpha.resize(pixelCount);
    }
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        const uint8_t* const from = &image.pixels[pixel * channels];
        for (size_t plane = 0; plane < planes; ++plane) {
            host.colour[pixel * planes + plane] = from[plane];
        }
        if (host.hasTransparency) {
            host.alpha[pixel] = from[planes];
        }
    }
    return host;
}

Image MapFromHost(const HostImage& host) {
    Image image;
    image.width = host.width;
    image.height = host.height;
    const size_t planes = static_cast<size_t>(host.planeCount);
    image.channels = host.planeCount + (host.hasTransparency ? 1 : 0);
    const size_t channels = static_cast<size_t>(image.channels);
    const size_t pixelCount = static_cast<size_t>(host.width) * host.height;
    image.pixels.resize(pixelCount * channels);
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        uint8_t* const to = &image.pixels[pixel * channels];
        for (size_t plane = 0; plane < planes; ++plane) {
            to[plane] = host.colour[pixel * planes + plane];
        }
        if (host.hasTransparency) {
            to[planes] = host.alpha[pixel];
        }
    }
    return image;
}
