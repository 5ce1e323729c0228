// What a filter run needs to know of an image beyond its pixels: the layer that describes its
// transparency, and words for its mode in messages about modes a module refuses.
#pragma once

#include <string>

#include "host/core/HostSession.h"
#include "host/program/AcceptedModes.h"
#include "host/program/ImageMapping.h"

// An image with alpha is a layer with one transparency plane; one without is flat.
veltane::host::LayerPlanes LayerOf(const ImageDescription& image);

// "grey images (image mode 1)".
std::string ModeWords(int16_t mode);
// "1, 3", or "none".
std::string ModeList(const AcceptedModes& modes);
