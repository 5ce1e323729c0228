// The zoom levels of the preview, from 1600% down to the whole image, the step the two zoom
// buttons take and the percentage shown for each level.
#pragma once

#include <cstdint>

#include "pixels/PreviewGeometry.h"

// At most one of the two exceeds 1.
struct ZoomLevel {
    int32_t magnification; // M: each image pixel is M x M preview pixels
    int32_t reduction;     // R: each preview pixel stands for R x R image pixels

    bool operator==(const ZoomLevel&) const = default;
};

struct ZoomLimits {
    int32_t maxMagnification;
    int32_t maxReduction;
};

// What one press of a zoom button does.
struct ZoomStep {
    // False when the button was pressed at its limit: the view stays, the button is disabled
    // and the focus goes to the other one.
    bool moved;
    // The level reached is the last one in this direction: disable the pressed button and give
    // the focus to the other one.
    bool reachedLimit;
    ZoomLevel level;
    // The image extent of the new view, to centre on the old view's centre.
    int32_t width;
    int32_t height;
    ViewScaling scaling;
};

struct ZoomArea {
    int16_t previewWidth;
    int16_t previewHeight;
    int32_t imageWidth;
    int32_t imageHeight;
};

ZoomStep ZoomInStep(ZoomLevel current, const ZoomLimits& limits, const ZoomArea& area);
ZoomStep ZoomOutStep(ZoomLevel current, const ZoomLimits& limits, const ZoomArea& area);

// 100 x M / R, kept to 16 bits.
int16_t ZoomPercent(ZoomLevel level);

// The percentage as the zoom text shows it ("1600%", "7%").
constexpr int32_t zoomTextSize = 16;
void FormatZoomText(ZoomLevel level, char (&text)[zoomTextSize]);
