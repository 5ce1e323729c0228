/*
 * Sorts an image's interleaved planes into colour planes and at most one alpha plane after them,
 * then uses that description to carry alpha from input to output. The description must be made
 * from the same input that is later copied from, since its colour count is the alpha plane's
 * index.
 */
#include "host/program/ImageMapping.h"

#include <string>

#include "host/program/JobError.h"

using veltane::host::Image8;

namespace {

// "4 planes, or 5 with alpha".
std::string PlanesWanted(const PlaneKindTraits& traits) {
    if (traits.colourPlanes == 0) {
        return "1 to " + std::to_string(maximumImagePlanes) + " planes";
    }
    const int32_t colour = traits.colourPlanes;
    return std::to_string(colour) + (colour == 1 ? " plane" : " planes") + ", or " +
           std::to_string(colour + 1) + " with alpha";
}

} // namespace

ImageDescription DescribeImage(const Image8& image, std::optional<PlaneKind> kind) {
    if (!kind) {
        if (image.planes < 1 || image.planes > 4) {
            throw JobError("images with " + std::to_string(image.planes) +
                           " channels are not supported");
        }
        kind = image.planes <= 2 ? PlaneKind::grey : PlaneKind::rgb;
    }
    const PlaneKindTraits& traits = TraitsOf(*kind);
    // A kind without a fixed count takes all planes as colour, so it never reports transparency
    // and only the range check below limits it. With 4 colour planes, 4 or 5 planes pass, 5
    // meaning alpha; 3 or 6 throw.
    const int32_t colour = traits.colourPlanes == 0 ? image.planes : traits.colourPlanes;
    if (image.planes < 1 || image.planes > maximumImagePlanes ||
        (image.planes != colour && image.planes != colour + 1)) {
        throw JobError(std::string(traits.words) + " images have " + PlanesWanted(traits) +
                       "; this one has " + std::to_string(image.planes));
    }
    ImageDescription description;
    description.imageMode = traits.imageMode;
    description.planeCount = int16_t(colour);
    description.hasTransparency = image.planes == colour + 1;
    description.kind = *kind;
    return description;
}

void KeepInputTransparency(const ImageDescription& description, const Image8& input,
                           Image8& output) {
    if (!description.hasTransparency) {
        return;
    }
    // The input's size and plane count index both images, so the output must match them. With 4
    // planes, 3 of them colour, pixel 2 has its alpha at 2 * 4 + 3 = 11.
    const size_t planes = static_cast<size_t>(input.planes);
    const size_t alpha = static_cast<size_t>(description.planeCount);
    const size_t pixelCount = static_cast<size_t>(input.width) * static_cast<size_t>(input.height);
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        output.pixels[pixel * planes + alpha] = input.pixels[pixel * planes + alpha];
    }
}
