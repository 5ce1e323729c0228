// The display callback's side of the host: what it copies out of a pixel map, how it composes
// colour, transparency and masks over the checkerboard, and that it paints at the given place.
#include <gtest/gtest.h>

#include <vector>

#include <windows.h>

#include "host/core/DisplayCapture.h"
#include "host/core/DisplayPainting.h"

namespace veltane::host {
namespace {

// A 4 x 3 map of two planes inside a wider buffer (row stride 11), with one mask plane whose
// rows are 5 bytes apart.
struct MapFixture {
    // A row uses 4 * 2 = 8 of its 11 bytes. The other three keep 0xEE, or 238, which is above
    // every pixel value here, so a copy that ignores the row stride shows.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(11 * 3, 0xEE);
    std::vector<uint8_t> mask = std::vector<uint8_t>(5 * 3, 0xDD);
    DisplayMaskRecord maskRecord{};
    DisplayPixelMap map{};

    MapFixture() {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // The value tells its place: tens are the row, units the column, and the second
                // plane adds 100. Row 1, column 2 holds 12 and 112.
                pixels[size_t(y * 11 + x * 2)] = uint8_t(10 * y + x);
                pixels[size_t(y * 11 + x * 2 + 1)] = uint8_t(100 + 10 * y + x);
                mask[size_t(y * 5 + x)] = uint8_t(200 + 10 * y + x);
            }
        }
        // The record and the map point into this same object, so a fixture must be used where it
        // was built. A copy would still point at the first one's buffers.
        maskRecord = DisplayMaskRecord{nullptr, mask.data(), 5, 1, displayMaskKindInverted};
        map.version = 1;
        map.bounds = DisplayBounds{0, 0, 3, 4};
        map.imageMode = 1;
        map.rowStride = 11;
        map.pixelStride = 2;
        map.planeStride = 1;
        map.pixels = pixels.data();
        map.maskList = &maskRecord;
    }
};

TEST(CaptureDisplay, CopiesTheSourceRectangleOfEveryPlane) {
    MapFixture fixture;
    // The rectangle is top, left, bottom, right with the ends left out: rows 1 and 2, columns 1 to
    // 3. The 5 and 6 are the destination row and column and are carried along without affecting
    // what is copied.
    const CapturedDisplay display = CaptureDisplay(fixture.map, {1, 1, 3, 4}, 5, 6);
    EXPECT_EQ(display.destRow, 5);
    EXPECT_EQ(display.destColumn, 6);
    ASSERT_EQ(display.colour.width, 3);
    ASSERT_EQ(display.colour.height, 2);
    // Planes stay interleaved and the padding is gone: 11, 111 is row 1, column 1 in both planes.
    EXPECT_EQ(display.colour.pixels,
              (std::vector<uint8_t>{11, 111, 12, 112, 13, 113, 21, 121, 22, 122, 23, 123}));
    ASSERT_EQ(display.masks.size(), 1u);
    EXPECT_EQ(display.masks[0].kind, displayMaskKindInverted);
    EXPECT_EQ(display.masks[0].bytes, (std::vector<uint8_t>{211, 212, 213, 221, 222, 223}));

    // The top, 2, lies below the bottom, 1. Such a rectangle gives an empty capture without masks,
    // not a negative size.
    const CapturedDisplay reversed = CaptureDisplay(fixture.map, {2, 0, 1, 4}, 0, 0);
    EXPECT_EQ(reversed.colour.width * reversed.colour.height, 0);
    EXPECT_TRUE(reversed.masks.empty());
}

// Builds a single row x + 1 pixels wide with the given colour in its last column, so a case can
// choose which checkerboard square lies behind the pixel. The number of planes follows from the
// number of colour values.
CapturedDisplay OnePixel(int32_t imageMode, std::vector<uint8_t> colour,
                         std::vector<CapturedPlane> masks = {}, int32_t x = 0) {
    CapturedDisplay display;
    display.imageMode = imageMode;
    display.colour = Image8(x + 1, 1, int32_t(colour.size()));
    for (size_t b = 0; b < colour.size(); ++b) {
        display.colour.At(x, 0, int32_t(b)) = colour[b];
    }
    for (CapturedPlane& plane : masks) {
        // Each mask is given as one byte for the pixel, and x bytes of 255 go in front to bring it
        // to column x. With x = 8, {0} becomes nine bytes ending in 0.
        plane.bytes.insert(plane.bytes.begin(), size_t(x), uint8_t(255));
    }
    display.masks = std::move(masks);
    return display;
}

TEST(ComposeForScreen, ColourModesAndCoverageOverTheCheckerboard) {
    struct Case {
        const char* what;
        CapturedDisplay display;
        // Must be the same column the case gave OnePixel, since that is where the pixel under test
        // lies.
        int32_t x;
        std::vector<uint8_t> rgb;
    };
    // Ink of 255 is full: for {255, 0, 51, 51} red is 0, green 255 * 204 / 255 = 204 and blue 204
    // * 204 / 255, about 163. Coverage mixes the pixel with the square behind it, 255 when light
    // and 204 when dark: black at 128 over light leaves 127. Several masks multiply, so 128 twice
    // gives 128 * 128 / 255, about 64, and 255 - 64 = 191.
    const Case cases[] = {
        {"grey", OnePixel(1, {90}), 0, {90, 90, 90}},
        {"rgb", OnePixel(3, {1, 2, 3}), 0, {1, 2, 3}},
        {"cmyk", OnePixel(4, {255, 0, 51, 51}), 0, {0, 204, 163}},
        {"opaque", OnePixel(3, {1, 2, 3}, {{displayMaskKindPlain, {255}}}), 0, {1, 2, 3}},
        {"transparent on a light square",
         OnePixel(3, {1, 2, 3}, {{displayMaskKindPlain, {0}}}),
         0,
         {255, 255, 255}},
        {"transparent on a dark square",
         OnePixel(3, {1, 2, 3}, {{displayMaskKindPlain, {0}}}, 8),
         8,
         {204, 204, 204}},
        {"half over light", OnePixel(1, {0}, {{displayMaskKindPlain, {128}}}), 0, {127, 127, 127}},
        {"inverted mask of 0 shows the pixel",
         OnePixel(1, {40}, {{displayMaskKindInverted, {0}}}),
         0,
         {40, 40, 40}},
        {"inverted mask of 255 hides it",
         OnePixel(1, {40}, {{displayMaskKindInverted, {255}}}, 9),
         9,
         {204, 204, 204}},
        {"transparency times a mask",
         OnePixel(1, {0}, {{displayMaskKindPlain, {128}}, {displayMaskKindPlain, {128}}}),
         0,
         {191, 191, 191}},
        {"unknown kinds are ignored", OnePixel(1, {40}, {{7, {0}}}), 0, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        const Image8 screen = ComposeForScreen(c.display);
        const uint8_t* pixel = screen.Pixel(c.x, 0);
        EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), c.rgb) << c.what;
    }
}

// The squares checked follow the parity of x / 8 + y / 8: (7, 7) gives 0 and is light, (8, 0)
// gives 1 and is dark, (8, 8) gives 2 and is light again.
TEST(CheckerAt, SquaresOfEightFromTheTopLeft) {
    EXPECT_EQ(CheckerAt(0, 0), checkerLight);
    EXPECT_EQ(CheckerAt(7, 7), checkerLight);
    EXPECT_EQ(CheckerAt(8, 0), checkerDark);
    EXPECT_EQ(CheckerAt(0, 8), checkerDark);
    EXPECT_EQ(CheckerAt(8, 8), checkerLight);
}

// A 32-bit memory bitmap as the device context, filled with one colour.
struct MemoryCanvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

    MemoryCanvas(int width, int height, COLORREF fill) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, with its first row in memory the top one.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The bitmap the context came with is kept, because it has to be selected back before this
        // one can be deleted.
        previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(fill);
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~MemoryCanvas() {
        // The order matters: GDI does not delete a bitmap that is still selected into a context.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(PaintDisplay, DrawsTheComposedPixelsAtTheDestination) {
    MapFixture fixture;
    // Without masks each pixel is opaque, so no checkerboard shows through and the expected greys
    // are the bytes of the map.
    fixture.map.maskList = nullptr;
    fixture.map.pixelStride = 2; // grey from the first plane
    const CapturedDisplay display = CaptureDisplay(fixture.map, fixture.map.bounds, 2, 3);
    // The canvas is larger than the 4 x 3 picture on all sides, and its fill is not a grey, so a
    // pixel painted outside the picture cannot pass for the background.
    MemoryCanvas canvas(10, 8, RGB(1, 2, 3));

    ASSERT_TRUE(PaintDisplay(display, canvas.dc));

    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The picture starts at row 2, column 3, so it covers rows 2 to 4 and columns 3 to 6.
            // At x = 4, y = 3 the grey is 10 * 1 + 1 = 11.
            const bool inside = y >= 2 && y < 5 && x >= 3 && x < 7;
            const int grey = inside ? 10 * (y - 2) + (x - 3) : -1;
            EXPECT_EQ(GetPixel(canvas.dc, x, y), inside ? RGB(grey, grey, grey) : RGB(1, 2, 3))
                << x << "," << y;
        }
    }
}

} // namespace
} // namespace veltane::host
