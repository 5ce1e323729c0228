#include "entry/steps/PreviewPlanes.h"

#include <gtest/gtest.h>

#include "contract/HostRecord.h"

namespace {

struct PlanesCase {
    int16_t imageMode;
    int16_t planeCount;
    int16_t layerPlaneCount;
    int16_t previewPlanes;
};

class PreviewPlanes : public testing::TestWithParam<PlanesCase> {};

TEST_P(PreviewPlanes, FollowTheImageMode) {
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
        PlanesCase{1, 3, 2, 1}, PlanesCase{3, 4, 1, 3}, PlanesCase{5, 1, 0, 3},
        PlanesCase{6, 5, 0, 3}, PlanesCase{9, 2, 0, 3}, PlanesCase{4, 1, 3, 4},
        PlanesCase{4, 7, 0, 4},
        // Any other mode: the image's planes, or the layer's when it has fewer.
        PlanesCase{7, 5, 3, 3}, PlanesCase{7, 5, 0, 5}, PlanesCase{7, 5, 5, 5},
        PlanesCase{7, 5, 6, 5}, PlanesCase{8, 2, -1, 2}, PlanesCase{8, 2, 1, 1},
        PlanesCase{0, 1, 0, 1}, PlanesCase{2, 1, 0, 1}, PlanesCase{-1, 6, 2, 2},
        PlanesCase{10, 4, 0, 4}));

} // namespace
