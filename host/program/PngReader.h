// The pixels of a PNG from the rows its check inflated: the image data is inflated once, for the
// checks and the decoding alike.
#pragma once

#include <string>

#include "host/core/HostImage.h"
#include "host/program/PngChecks.h"

// Undoes each row's filter and makes the pixels: 8 bits per sample (lower depths scaled up to
// the full range, 16 bits reduced to the nearest 8-bit level), palettes looked up, a transparent
// colour (tRNS) as an alpha channel of its own for every colour type and depth. Throws JobError
// naming `name` for a row whose filter type is none of the five and for a palette index past the
// palette's end. `checked` must hold its rows; they are used up.
veltane::host::Image8 UnfilterPng(CheckedPng&& checked, const std::string& name);

// Whether the samples are 16 bits wide, read reduced to 8.
bool HasWideSamples(const CheckedPng& checked);
