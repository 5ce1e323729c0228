/*
 * Computes the result of a zoom press without changing any state: the new level, the image extent
 * to show and whether the limit is reached. Each direction first undoes the opposite scaling until
 * it is back at 1, and only then raises its own factor against its limit.
 */
#include "pixels/ZoomSteps.h"

#include <algorithm>
#include <cstdio>

namespace {

// The extra pixel covers the remainder of the division: width 200 at M = 16 gives 13 image pixels,
// where 12 would fill only 192.
ZoomStep Magnified(int32_t magnification, const ZoomArea& area) {
    return ZoomStep{true,
                    false,
                    ZoomLevel{magnification, 1},
                    area.previewWidth / magnification + 1,
                    area.previewHeight / magnification + 1,
                    viewScalingMagnify};
}

ZoomStep Reduced(int32_t reduction, const ZoomArea& area) {
    return ZoomStep{true,
                    false,
                    ZoomLevel{1, reduction},
                    std::min(area.previewWidth * reduction, area.imageWidth),
                    std::min(area.previewHeight * reduction, area.imageHeight),
                    viewScalingReduce};
}

ZoomStep Refused(ZoomLevel current) {
    // The zero extents are placeholders, so moved must be checked before they are used.
    return ZoomStep{false, true, current, 0, 0, viewScalingMagnify};
}

} // namespace

ZoomStep ZoomInStep(ZoomLevel current, const ZoomLimits& limits, const ZoomArea& area) {
    if (current.reduction > 1) {
        return Reduced(current.reduction - 1, area);
    }
    if (current.magnification >= limits.maxMagnification) {
        return Refused(current);
    }
    ZoomStep step = Magnified(current.magnification + 1, area);
    step.reachedLimit = step.level.magnification == limits.maxMagnification;
    return step;
}

ZoomStep ZoomOutStep(ZoomLevel current, const ZoomLimits& limits, const ZoomArea& area) {
    if (current.magnification > 1) {
        return Magnified(current.magnification - 1, area);
    }
    if (current.reduction >= limits.maxReduction) {
        return Refused(current);
    }
    ZoomStep step = Reduced(current.reduction + 1, area);
    step.reachedLimit = step.level.reduction == limits.maxReduction;
    return step;
}

int16_t ZoomPercent(ZoomLevel level) {
    // Multiplying first keeps the fraction: R = 4 gives 25, and R = 14 gives 7 after truncation.
    return int16_t(100 * level.magnification / level.reduction);
}

void FormatZoomText(ZoomLevel level, char (&text)[zoomTextSize]) {
    std::snprintf(text, sizeof text, "%d%%", int(ZoomPercent(level)));
}
