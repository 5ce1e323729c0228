// Reads the pixels of one icon or cursor image: a bitmap header, the palette, the colour rows
// and the mask rows, rows bottom first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace moduleresources {

struct IconImage {
    BITMAPINFOHEADER header;
    std::string bytes; // from the header on

    int Width() const { return header.biWidth; }
    // The header's height counts the colour rows and the mask rows.
    int Height() const { return header.biHeight / 2; }
    // Palette index of a pixel, rows counted from the top.
    unsigned ColourIndex(int x, int y) const;
    // Palette colour of a pixel as 0x00RRGGBB.
    uint32_t Colour(int x, int y) const;
    // True where the mask lets the background through.
    bool Transparent(int x, int y) const;
    // Header, palette, colour rows and mask rows, each row padded to 32 bits.
    size_t ExpectedSize() const;
};

// Nothing when the bytes are too short for the header and the pixels it announces.
std::optional<IconImage> ReadIconImage(const std::string& bytes);

} // namespace moduleresources
