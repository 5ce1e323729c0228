#include "host/program/RunImages.h"

using veltane::host::Image8;

Image8 ColourPlanesAndTransparency(const HostImage& image) {
    const int32_t planes = image.planeCount + (image.hasTransparency ? 1 : 0);
    Image8 source(image.width, image.height, planes);
    const size_t pixelCount = size_t(image.width) * size_t(image.height);
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        for (int32_t plane = 0; plane < image.planeCount; ++plane) {
            source.pixels[pixel * planes + plane] = image.colour[pixel * image.planeCount + plane];
        }
        if (image.hasTransparency) {
            source.pixels[pixel * planes + image.planeCount] = image.alpha[pixel];
        }
    }
    return source;
}

HostImage WithOutputColour(HostImage input, const Image8& output) {
    HostImage result = std::move(input);
    const size_t pixelCount = size_t(result.width) * size_t(result.height);
    result.colour.resize(pixelCount * size_t(result.planeCount));
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        for (int32_t plane = 0; plane < result.planeCount; ++plane) {
            result.colour[pixel * result.planeCount + plane] =
                output.pixels[pixel * output.planes + plane];
        }
    }
    return result;
}

veltane::host::LayerPlanes LayerOf(const HostImage& image) {
    veltane::host::LayerPlanes layer;
    if (image.hasTransparency) {
        layer.layerPlaneCount = image.planeCount;
        layer.transparencyPlaneCount = 1;
    }
    return layer;
}

std::string ModeWords(int16_t mode) {
    switch (mode) {
    case imageModeGrey:
        return "grey images (image mode 1)";
    case imageModeRgb:
        return "RGB images (image mode 3)";
    default:
        return "image mode " + std::to_string(mode);
    }
}

std::string ModeList(const AcceptedModes& modes) {
    std::string list;
    for (const int32_t mode : modes.List()) {
        list += (list.empty() ? "" : ", ") + std::to_string(mode);
    }
    return list.empty() ? "none" : list;
}
