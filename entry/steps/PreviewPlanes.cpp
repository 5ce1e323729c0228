/*
 * Chooses the plane count by image mode. In the default case the layer's count wins only if
 * positive and below the image's: 3 of 5 gives 3, while 0 of 5 gives 5.
 */
#include "entry/steps/PreviewPlanes.h"

#include "contract/HostRecord.h"

int16_t PreviewPlaneCount(const HostFilterRecord* record) {
    switch (record->imageMode) {
    case 1:
        return 1;
    case 3:
    case 5:
    case 6:
    case 9:
        return 3;
    case 4:
        return 4;
    default:
        if (record->layerPlaneCount > 0 && record->layerPlaneCount < record->planeCount) {
            return record->layerPlaneCount;
        }
        return record->planeCount;
    }
}
