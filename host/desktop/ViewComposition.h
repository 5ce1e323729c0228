// The picture of the main window's image area: the image at the view's zoom, its transparency
// shown over a checkerboard, and the background around it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/HostImage.h"
#include "host/desktop/ViewGeometry.h"
#include "host/program/ImageMapping.h"

// Side of a checkerboard square in window pixels, and its two greys (0xRRGGBB).
constexpr int32_t checkerSquare = 8;
constexpr uint32_t checkerLight = 0xFFFFFF;
constexpr uint32_t checkerDark = 0xCCCCCC;

// Fills `pixels` (area.width * area.height, rows top to bottom, 0x00RRGGBB, the layout of a
// top-down 32-bit DIB) with the view: each window pixel shows the image pixel under it (nearest
// neighbour), blended over the checkerboard by its alpha, rounded; pixels beside the image
// show `background`. The checkerboard is anchored at the image's top-left corner, so it moves
// with the image when scrolled.
void ComposeView(const veltane::host::Image8& image, const ImageDescription& description,
                 const ViewMapping& mapping, ViewSize area, uint32_t background,
                 std::vector<uint32_t>& pixels);
