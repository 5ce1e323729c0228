// The pixels of a plain PNG from the rows its check inflated: the image data is inflated once,
// for the checks and the decoding alike.
#pragma once

#include <string>

#include "host/core/HostImage.h"
#include "host/program/PngChecks.h"

// Undoes each row's filter; throws JobError naming `name` for a row whose filter type is none
// of the five. `checked` must be plain; its rows are used up.
veltane::host::Image8 UnfilterPng(CheckedPng&& checked, const std::string& name);
