/*
 * Composes a capture into RGB, repacks it as a 32-bit Windows bitmap in memory and copies that
 * unscaled into the device context.
 */
#include "host/core/DisplayPainting.h"

#include <vector>

#include <windows.h>

namespace veltane::host {

bool PaintDisplay(const CapturedDisplay& display, void* deviceContext) {
    const Image8 screen = ComposeForScreen(display);
    if (deviceContext == nullptr || screen.width == 0 || screen.height == 0) {
        return true;
    }
    // A top-down 32-bit DIB: blue, green, red, unused.
    std::vector<uint8_t> bits(size_t(screen.width) * size_t(screen.height) * 4);
    for (int32_t y = 0; y < screen.height; ++y) {
        for (int32_t x = 0; x < screen.width; ++x) {
            // Four bytes a pixel keep each row on the 4-byte boundary that DIB rows need, so no
            // padding is added.
            uint8_t* out = bits.data() + (size_t(y) * size_t(screen.width) + size_t(x)) * 4;
            out[0] = screen.At(x, y, 2);
            out[1] = screen.At(x, y, 1);
            out[2] = screen.At(x, y, 0);
            out[3] = 0;
        }
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = screen.width;
    // A negative height marks the first row in memory as the top one; a positive one would turn
    // the picture upside down.
    info.bmiHeader.biHeight = -screen.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = SetDIBitsToDevice(
        static_cast<HDC>(deviceContext), display.destColumn, display.destRow, DWORD(screen.width),
        DWORD(screen.height), 0, 0, 0, UINT(screen.height), bits.data(), &info, DIB_RGB_COLORS);
    // The call returns the number of scan lines it set, and 0 on failure.
    return lines == screen.height;
}

} // namespace veltane::host
