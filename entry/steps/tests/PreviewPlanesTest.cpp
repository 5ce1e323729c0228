/*
 * Checks how many planes the preview shows for an image mode and the record's plane counts. Modes
 * 1, 3, 4, 5, 6 and 9 have a fixed answer; the other modes tested use the image's planes, lowered
 * to the layer's count when that is positive and smaller.
 */
#include "entry/steps/PreviewPlanes.h"

#include <gtest/gtest.h>

#include "contract/HostRecord.h"

namespace {

struct PlanesCase {
    const char* name;
    int16_t imageMode;
    int16_t planeCount;
    int16_t layerPlaneCount;
    int16_t previewPlanes;
};

class PreviewPlanes : public testing::TestWithParam<PlanesCase> {};

TEST_P(PreviewPlanes, FollowTheImageMode) {
    // Zeroed first, so that the three fields set below are the sole non-zero input. For mode 7
    // with 5 image planes, 3 layer planes give 3, while 0 or 6 layer planes give 5.
    HostFilterRecord record{};
    record.imageMode = GetParam().imageMode;
    record.planeCount = GetParam().planeCount;
    record.layerPlaneCount = GetParam().layerPlaneCount;
    EXPECT_EQ(PreviewPlaneCount(&record), GetParam().previewPlanes);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PreviewPlanes,
    testing::Values(
        // Fixed by the mode, whatever the record's counts say.
        PlanesCase{"Mode1", 1, 3, 2, 1}, PlanesCase{"Mode3", 3, 4, 1, 3},
        PlanesCase{"Mode5", 5, 1, 0, 3}, PlanesCase{"Mode6", 6, 5, 0, 3},
        PlanesCase{"Mode9", 9, 2, 0, 3}, PlanesCase{"Mode4WithALayer", 4, 1, 3, 4},
        PlanesCase{"Mode4", 4, 7, 0, 4},
        // Any other mode: the image's planes, or the layer's when it has fewer.
        PlanesCase{"Mode7FewerLayerPlanes", 7, 5, 3, 3}, PlanesCase{"Mode7NoLayer", 7, 5, 0, 5},
        PlanesCase{"Mode7AsManyLayerPlanes", 7, 5, 5, 5},
        PlanesCase{"Mode7MoreLayerPlanes", 7, 5, 6, 5},
        PlanesCase{"Mode8NegativeLayerPlanes", 8, 2, -1, 2},
        PlanesCase{"Mode8FewerLayerPlanes", 8, 2, 1, 1}, PlanesCase{"Mode0", 0, 1, 0, 1},
        PlanesCase{"Mode2", 2, 1, 0, 1}, PlanesCase{"NegativeModeFewerLayerPlanes", -1, 6, 2, 2},
        PlanesCase{"Mode10", 10, 4, 0, 4}),
    [](const testing::TestParamInfo<PlanesCase>& info) { return std::string(info.param.name); });

} // namespace
