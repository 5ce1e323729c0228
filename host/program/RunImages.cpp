/*
 * Derives a layer description from an image and words or number lists from its mode, without
 * touching pixels.
 */
#include "host/program/RunImages.h"

veltane::host::LayerPlanes LayerOf(const ImageDescription& image) {
    veltane::host::LayerPlanes layer;
    // A flat image keeps the default LayerPlanes; the counts are filled in only with transparency.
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
    case imageModeCmyk:
        return "CMYK images (image mode 4)";
    case imageModeMultichannel:
        return "multichannel images (image mode 7)";
    case imageModeDuotone:
        return "duotone images (image mode 8)";
    case imageModeLab:
        return "Lab images (image mode 9)";
    // Modes without a name are still told apart by number.
    default:
        return "image mode " + std::to_string(mode);
    }
}

std::string ModeList(const AcceptedModes& modes) {
    std::string list;
    for (const int32_t mode : modes.List()) {
        // An empty list means the first entry, which takes no comma.
        list += (list.empty() ? "" : ", ") + std::to_string(mode);
    }
    return list.empty() ? "none" : list;
}
