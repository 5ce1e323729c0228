// PNG files checked chunk by chunk before they are decoded: every chunk whole and its checksum
// right, the header first and IEND last, and the image data a whole zlib stream of the size the
// header declares.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/program/ImageHeaders.h"

// The header's size and channels; throws JobError for a damaged header.
DeclaredImage ReadPngDeclared(std::span<const uint8_t> bytes, const std::string& name);

// Throws JobError with the reason for a damaged file.
void CheckPng(std::span<const uint8_t> bytes, const std::string& name);
