// Where the image sits in the main window: the zoom as an exact fraction, the zoom steps, the fit
// to the window, and the mapping between window pixels and image pixels.
#pragma once

#include <cstdint>

struct ViewSize {
    int32_t width = 0;
    int32_t height = 0;
};

// Window pixels per image pixel, numerator over denominator, both positive.
struct Zoom {
    int32_t numerator = 1;
    int32_t denominator = 1;

    double Scale() const { return double(numerator) / double(denominator); }
    bool operator==(const Zoom& other) const {
        return int64_t(numerator) * other.denominator == int64_t(other.numerator) * denominator;
    }
};

constexpr Zoom actualSize{1, 1};

// The zoom steps of Zoom In and Zoom Out: the next step above or below the zoom (which need
// not be a step itself), or the zoom itself at either end.
Zoom ZoomInFrom(Zoom zoom);
Zoom ZoomOutFrom(Zoom zoom);
bool CanZoomIn(Zoom zoom);
bool CanZoomOut(Zoom zoom);

// The largest zoom at which the whole image fits the area, between the smallest and the
// largest step.
Zoom FitZoom(ViewSize image, ViewSize area);

// The zoom in tenths of a percent, rounded: 1000 at 100%.
int32_t ZoomPermille(Zoom zoom);

struct ViewMapping {
    Zoom zoom;
    int32_t originX = 0; // window position of the image's left edge
    int32_t originY = 0;
    ViewSize shown;     // the image's size in the window
    ViewSize scrollMax; // how far the view can scroll each way; 0 when the image fits
};

// Centred where the shown image is smaller than the area, else placed by the scroll offsets,
// which are taken within 0 to the scroll range.
ViewMapping MapView(ViewSize image, ViewSize area, Zoom zoom, int32_t scrollX, int32_t scrollY);

// The scroll bars a view shows: each only where the image overflows the area left beside the
// bars shown, so that at Fit in Window, or for an image smaller than the view, there are none.
struct ViewBars {
    bool horizontal = false;
    bool vertical = false;

    bool operator==(const ViewBars&) const = default;
};

// The bars for an image in a view of `whole` size with no bars, at the zoom or fitted to the
// area that the bars leave; `bar` is the width of the vertical bar and the height of the
// horizontal one. A bar, once needed, stays, as the other one only makes the area smaller.
ViewBars BarsNeeded(ViewSize image, ViewSize whole, ViewSize bar, bool fit, Zoom zoom);
// The area that the bars leave.
ViewSize AreaBeside(ViewSize whole, ViewSize bar, ViewBars bars);

// The image column (row) under a window position; outside the image for positions beside it.
int32_t ImageColumnAt(const ViewMapping& mapping, int32_t x);
int32_t ImageRowAt(const ViewMapping& mapping, int32_t y);
// The window position of an image column's (row's) left (top) edge; the image's right edge
// for column = width.
int32_t WindowXOf(const ViewMapping& mapping, int32_t column);
int32_t WindowYOf(const ViewMapping& mapping, int32_t row);

// The image position (in image pixels, fractional) under window position `at` along one axis
// whose image edge is at `origin`; and the scroll offset that puts that image position under
// `at` again at another zoom (zooming about a point).
double ImagePositionAt(int32_t origin, Zoom zoom, int32_t at);
int32_t ScrollKeeping(double imagePosition, Zoom zoom, int32_t at);
