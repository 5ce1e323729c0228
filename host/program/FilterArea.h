// The area a run filters: the rectangle the user gave, else the bounding box of what the mask
// selects, else the whole image.
#pragma once

#include <optional>

#include "host/core/HostImage.h"
#include "host/program/CommandLine.h"

// The smallest rectangle inside `within` that holds every non-zero mask byte; null when the
// mask selects nothing there.
std::optional<AreaRect> SelectedBounds(const veltane::host::Image8& mask, const AreaRect& within);

// Throws JobError for a rectangle outside the image and for a mask that selects nothing in the
// area. The mask, when given, has the image's size and one plane.
AreaRect ChooseFilterArea(int32_t width, int32_t height, const std::optional<AreaRect>& rect,
                          const veltane::host::Image8* mask);

std::string DescribeRect(const AreaRect& rect);
