// PNG files checked chunk by chunk before they are decoded: every chunk whole and its checksum
// right, the header first and IEND last, and the image data a whole zlib stream of the size the
// header declares.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/program/ImageHeaders.h"

// Adam7 interlacing: seven passes, each over every dx-th column from x0 and every dy-th row from
// y0, as {x0, y0, dx, dy}.
inline constexpr std::array<std::array<uint32_t, 4>, 7> adam7Passes = {{{0, 0, 8, 8},
                                                                        {4, 0, 8, 8},
                                                                        {0, 4, 4, 8},
                                                                        {2, 0, 4, 4},
                                                                        {0, 2, 2, 4},
                                                                        {1, 0, 2, 2},
                                                                        {0, 1, 1, 2}}};

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t compression = 0;
    uint8_t filterMethod = 0;
    uint8_t interlace = 0;
};

// What the check learnt: the header, the palette and transparency chunks as they are, and the
// image data inflated once for the checks and kept for decoding: every row's filter byte and
// filtered samples (pass after pass for an interlaced image). `plain` is an 8-bit grey, grey and
// alpha, RGB or RGBA layout, not interlaced and without a transparent colour, whose rows are
// the pixels once their filters are undone.
struct CheckedPng {
    PngHeader header;
    bool plain = false;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> palette;      // PLTE: three bytes an entry
    std::vector<uint8_t> transparency; // tRNS
};

// The header's size and channels; throws JobError for a damaged header.
DeclaredImage ReadPngDeclared(std::span<const uint8_t> bytes, const std::string& name);

// Throws JobError with the reason for a damaged file: chunks cut short or failing their
// checksums, a layout the format does not define, a palette missing or malformed, image data
// split by other chunks, or shorter than the header declares. `keepData` keeps the rows; without
// it nothing but the check's own scratch space is used.
CheckedPng CheckPng(std::span<const uint8_t> bytes, const std::string& name, bool keepData);
