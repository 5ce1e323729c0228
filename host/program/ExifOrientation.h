// The orientation a JPEG's EXIF block records (how the camera was held), and turning the decoded
// pixels so that the image stands as every viewer shows it.
#pragma once

#include <cstdint>
#include <span>

#include "host/core/HostImage.h"

// 1 (as stored) to 8, from the first APP1 "Exif" block; 1 when there is none or it is damaged.
int JpegOrientation(std::span<const uint8_t> jpeg);

// The image turned and mirrored as the orientation asks: 2 mirrored, 3 turned half round,
// 4 flipped, 5 mirrored across the main diagonal, 6 turned a quarter clockwise, 7 mirrored across
// the other diagonal, 8 turned a quarter anticlockwise.
veltane::host::Image8 Oriented(veltane::host::Image8 image, int orientation);
