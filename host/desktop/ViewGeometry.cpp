/*
 * Computes how an image is scaled, centred or scrolled in a view, and converts between window and
 * image positions. Zooms stay integer fractions, compared and applied in 64-bit arithmetic, so
 * pixel edges carry no floating-point error; doubles appear only when zooming about a point.
 * MapView produces the mapping that the position functions then read. BarsNeeded and AreaBeside
 * settle the area that remains beside the scroll bars.
 */
#include "host/desktop/ViewGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Must stay in ascending order: the step searches take the first match from one end, and the first
// and last entries are the zoom limits.
constexpr std::array<Zoom, 16> zoomSteps{{{1, 16},
                                          {1, 12},
                                          {1, 8},
                                          {1, 6},
                                          {1, 4},
                                          {1, 3},
                                          {1, 2},
                                          {2, 3},
                                          {1, 1},
                                          {2, 1},
                                          {3, 1},
                                          {4, 1},
                                          {6, 1},
                                          {8, 1},
                                          {12, 1},
                                          {16, 1}}};

// Compares by cross-multiplying, which is exact and holds only for positive denominators.
bool Below(Zoom a, Zoom b) {
    return int64_t(a.numerator) * b.denominator < int64_t(b.numerator) * a.denominator;
}

// C++ division truncates towards zero, so -1 / 2 would be 0; the correction makes it -1, which
// keeps a position just left of the image out of column 0.
int64_t FloorDivide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

int64_t CeilDivide(int64_t value, int64_t divisor) {
    return -FloorDivide(-value, divisor);
}

int32_t ShownLength(int32_t length, Zoom zoom) {
    // Column length - 1 ends where column `length` would begin: WindowXOf(length).
    return length > 0 ? int32_t(CeilDivide(int64_t(length) * zoom.numerator, zoom.denominator)) : 0;
}

// One axis at a time. In an area of 100, a length of 60 gets origin 20 and no scrolling; a length
// of 300 gets a range of 200, and a scroll of 250 is cut to it, giving origin -200.
void Place(int32_t shown, int32_t area, int32_t scroll, int32_t& origin, int32_t& scrollMax) {
    if (shown <= area) {
        origin = (area - shown) / 2;
        scrollMax = 0;
        return;
    }
    scrollMax = shown - area;
    origin = -std::clamp(scroll, 0, scrollMax);
}

} // namespace

Zoom ZoomInFrom(Zoom zoom) {
    for (const Zoom step : zoomSteps) {
        if (Below(zoom, step)) {
            return step;
        }
    }
    return zoom;
}

Zoom ZoomOutFrom(Zoom zoom) {
    for (auto step = zoomSteps.rbegin(); step != zoomSteps.rend(); ++step) {
        if (Below(*step, zoom)) {
            return *step;
        }
    }
    return zoom;
}

bool CanZoomIn(Zoom zoom) {
    return Below(zoom, zoomSteps.back());
}

bool CanZoomOut(Zoom zoom) {
    return Below(zoomSteps.front(), zoom);
}

Zoom FitZoom(ViewSize image, ViewSize area) {
    if (image.width <= 0 || image.height <= 0 || area.width <= 0 || area.height <= 0) {
        // Also keeps a zero out of the denominators below.
        return actualSize;
    }
    // The smaller of the two ratios area / image.
    Zoom fit{area.width, image.width};
    // An 800 x 600 image in 400 x 200 compares 400/800 with 200/600 and takes the latter. The
    // fraction is left unreduced, which Zoom's comparison allows for.
    if (Below(Zoom{area.height, image.height}, fit)) {
        fit = Zoom{area.height, image.height};
    }
    // At this limit a very large image may still overflow the area.
    if (Below(fit, zoomSteps.front())) {
        return zoomSteps.front();
    }
    if (Below(zoomSteps.back(), fit)) {
        return zoomSteps.back();
    }
    return fit;
}

// Half the denominator is added to round: 2/3 gives (2000 + 1) / 3 = 667.
int32_t ZoomPermille(Zoom zoom) {
    return int32_t((int64_t(zoom.numerator) * 1000 + zoom.denominator / 2) / zoom.denominator);
}

ViewMapping MapView(ViewSize image, ViewSize area, Zoom zoom, int32_t scrollX, int32_t scrollY) {
    ViewMapping mapping;
    mapping.zoom = zoom;
    mapping.shown = {ShownLength(image.width, zoom), ShownLength(image.height, zoom)};
    Place(mapping.shown.width, area.width, scrollX, mapping.originX, mapping.scrollMax.width);
    Place(mapping.shown.height, area.height, scrollY, mapping.originY, mapping.scrollMax.height);
    return mapping;
}

ViewSize AreaBeside(ViewSize whole, ViewSize bar, ViewBars bars) {
    return ViewSize{std::max(whole.width - (bars.vertical ? bar.width : 0), 0),
                    std::max(whole.height - (bars.horizontal ? bar.height : 0), 0)};
}

// One bar can bring on the other. With a 100 x 100 view, bars of 10 and a 95 x 120 image at 1:1,
// the height calls for the vertical bar; the width left is then 90, less than 95, so the
// horizontal bar follows.
ViewBars BarsNeeded(ViewSize image, ViewSize whole, ViewSize bar, bool fit, Zoom zoom) {
    ViewBars bars;
    // Each pass can only add a bar: two passes settle both, the third confirms.
    for (int pass = 0; pass < 3; ++pass) {
        const ViewSize area = AreaBeside(whole, bar, bars);
        const Zoom shownAt = fit ? FitZoom(image, area) : zoom;
        const ViewSize shown{ShownLength(image.width, shownAt), ShownLength(image.height, shownAt)};
        const ViewBars needed{bars.horizontal || shown.width > area.width,
                              bars.vertical || shown.height > area.height};
        if (needed == bars) {
            break;
        }
        bars = needed;
    }
    return bars;
}

int32_t ImageColumnAt(const ViewMapping& mapping, int32_t x) {
    return int32_t(FloorDivide(int64_t(x - mapping.originX) * mapping.zoom.denominator,
                               mapping.zoom.numerator));
}

int32_t ImageRowAt(const ViewMapping& mapping, int32_t y) {
    return int32_t(FloorDivide(int64_t(y - mapping.originY) * mapping.zoom.denominator,
                               mapping.zoom.numerator));
}

// Rounding up is the counterpart of the rounding down in ImageColumnAt: the result is the first
// window position whose column is at least `column`. Below 1:1 neighbouring columns can share a
// position: at 2/3, columns 2 and 3 both start at 2.
int32_t WindowXOf(const ViewMapping& mapping, int32_t column) {
    return mapping.originX +
           int32_t(CeilDivide(int64_t(column) * mapping.zoom.numerator, mapping.zoom.denominator));
}

int32_t WindowYOf(const ViewMapping& mapping, int32_t row) {
    return mapping.originY +
           int32_t(CeilDivide(int64_t(row) * mapping.zoom.numerator, mapping.zoom.denominator));
}

double ImagePositionAt(int32_t origin, Zoom zoom, int32_t at) {
    return double(at - origin) / zoom.Scale();
}

// The inverse of ImagePositionAt, with the origin taken as minus the scroll: position 75 under
// window position 100 at 4:1 gives 300 - 100 = 200. The result may lie outside the scroll range;
// MapView clamps it.
int32_t ScrollKeeping(double imagePosition, Zoom zoom, int32_t at) {
    return int32_t(std::lround(imagePosition * zoom.Scale())) - at;
}
