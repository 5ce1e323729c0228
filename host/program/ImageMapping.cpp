#include "host/program/ImageMapping.h"

#include <string>

#include "host/program/JobError.h"

using veltane::host::Image8;

ImageDescription DescribeImage(const Image8& image) {
    ImageDescription description;
    switch (image.planes) {
    case 1:
    case 2:
        description.imageMode = imageModeGrey;
        description.planeCount = 1;
        break;
    case 3:
    case 4:
        description.imageMode = imageModeRgb;
        description.planeCount = 3;
        break;
    default:
        throw JobError("images with " + std::to_string(image.planes) +
                       " channels are not supported");
    }
    description.hasTransparency = image.planes == 2 || image.planes == 4;
    return description;
}

void KeepInputTransparency(const ImageDescription& description, const Image8& input,
                           Image8& output) {
    if (!description.hasTransparency) {
        return;
    }
    const size_t planes = static_cast<size_t>(input.planes);
    const size_t alpha = static_cast<size_t>(description.planeCount);
    const size_t pixelCount = static_cast<size_t>(input.width) * static_cast<size_t>(input.height);
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        output.pixels[pixel * planes + alpha] = input.pixels[pixel * planes + alpha];
    }
}
