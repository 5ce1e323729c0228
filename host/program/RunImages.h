// The images of a filter run: a host image's planes as the session's source, the layer that
// describes its transparency, and the run's output colour put back with the input's alpha.
#pragma once

#include <string>

#include "host/core/HostImage.h"
#include "host/core/HostSession.h"
#include "host/program/AcceptedModes.h"
#include "host/program/ImageMapping.h"

// The colour planes followed by the transparency plane, when the image has one.
veltane::host::Image8 ColourPlanesAndTransparency(const HostImage& image);

// The output's colour planes with the input's transparency: a run never changes alpha.
HostImage WithOutputColour(HostImage input, const veltane::host::Image8& output);

// An image with alpha is a layer with one transparency plane; one without is flat.
veltane::host::LayerPlanes LayerOf(const HostImage& image);

// "grey images (image mode 1)", for messages about modes a module refuses.
std::string ModeWords(int16_t mode);
// "1, 3", or "none".
std::string ModeList(const AcceptedModes& modes);
