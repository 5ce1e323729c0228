// The fast zoom-in: the enlarged old preview must show exactly what a fresh magnified fetch of
// the new view shows, at every step and wherever the view sits in the image.
#include <gtest/gtest.h>

#include <vector>

#include "pixels/PreviewGeometry.h"
#include "pixels/SourceCopies.h"
#include "pixels/ZoomReplication.h"
#include "pixels/ZoomSteps.h"

namespace {

// The area the preview draws into. At 100% it covers a third of each side of the 120 x 90 test
// image, so a view can lie free in the middle or be pushed against an edge.
constexpr int16_t areaWidth = 40;
constexpr int16_t areaHeight = 30;
constexpr int32_t planes = 2;

struct TestImage {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;
};

// Two bytes per pixel, wrapping at 256. The first changes by 5 per column and 1 per row, the
// second by 3 per row but only every seventh column, so a shift that leaves one plane alike, such
// as one column right and five rows up, shows in the other.
TestImage MakeImage(int32_t width, int32_t height) {
    TestImage image{width, height, {}};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels.push_back(uint8_t(x * 5 + y));
            image.pixels.push_back(uint8_t(y * 3 + x / 7));
        }
    }
    return image;
}

// What the magnified fetch puts into the buffer for the view at magnification m.
std::vector<uint8_t> Fetched(const TestImage& image, const PreviewRect& view, int32_t m) {
    // The size follows from the area, not from the view, so buffers of different magnifications
    // have equal length. What lies past the view stays zero and takes part in the comparison.
    const int32_t size = PreviewImageBufferSize(areaWidth, areaHeight, planes);
    std::vector<uint8_t> buffer(size_t(size), 0);
    const int32_t rowBytes = (view.right - view.left) * m * planes;
    const PreviewBuffers preview{buffer.data(), rowBytes, planes, nullptr, 0, 0};
    for (int32_t y = view.top; y < view.bottom; ++y) {
        const uint8_t* row =
            image.pixels.data() + (size_t(y) * size_t(image.width) + size_t(view.left)) * planes;
        ExpandViewRow(row, planes, preview, y - view.top, view.right - view.left, m);
    }
    return buffer;
}

struct ViewAt {
    PreviewRect rect;
    int32_t magnification;
};

// Follows a press of the zoom-in button: the step supplies the new extent, and the new view is
// centred on the middle of the old one. The reduction limit of 4 is 120 / 40 + 1, but starting
// from 100% or more it plays no part.
ViewAt ZoomedIn(const ViewAt& from, const TestImage& image) {
    const ZoomStep step = ZoomInStep({from.magnification, 1}, {16, 4},
                                     {areaWidth, areaHeight, image.width, image.height});
    const PreviewRect rect = CentredView(CentreOf(from.rect.left, from.rect.right),
                                         CentreOf(from.rect.top, from.rect.bottom), step.width,
                                         step.height, image.width, image.height, 1);
    return {rect, step.level.magnification};
}

TEST(EnlargeOneStep, MatchesAFreshFetchOfTheNewView) {
    const TestImage image = MakeImage(120, 90);
    struct Start {
        const char* where;
        int32_t centreX, centreY;
    };
    const Start starts[] = {
        {"middle", 60, 45}, {"top left", 0, 0}, {"bottom right", 119, 89}, {"left", 3, 50}};
    for (const Start& start : starts) {
        // CentredView clamps these starts: centre 119, 89 gives columns 80 to 120 and rows 60 to
        // 90.
        ViewAt old{CentredView(start.centreX, start.centreY, areaWidth, areaHeight, image.width,
                               image.height, 1),
                   1};
        // Walks from 100% to 1600%, k being the magnification of the old view. Each step starts
        // from the view the last one reached.
        for (int32_t k = 1; k < 16; ++k) {
            const ViewAt next = ZoomedIn(old, image);
            ASSERT_EQ(next.magnification, k + 1);
            const ViewPixelSize shown = ViewPixelsOf(old.rect, viewScalingMagnify, k, 1);
            const ViewPixelSize size = ViewPixelsOf(next.rect, viewScalingMagnify, k + 1, 1);
            const ReplicationOrigin origin =
                ReplicationOriginOf(old.rect, next.rect, k, shown.width, shown.height);
            ASSERT_TRUE(origin.covered) << start.where << " at " << k;

            const std::vector<uint8_t> before = Fetched(image, old.rect, k);
            std::vector<uint8_t> enlarged(before.size(), 0);
            // Both row lengths are passed because the buffers are packed to their own view: from
            // 100% to 200% a row goes from 40 pixels to 21 x 2 = 42.
            EnlargeOneStep(before.data(), shown.width * planes, origin, enlarged.data(),
                           size.width * planes, planes, size.width, size.height, k + 1);

            EXPECT_EQ(enlarged, Fetched(image, next.rect, k + 1))
                << start.where << ": " << k * 100 << "% to " << (k + 1) * 100 << "%";
            old = next;
        }
    }
}

TEST(ReplicationOrigin, RefusesAViewTheOldContentDoesNotHold) {
    // The new view reaches one column past the old one.
    EXPECT_FALSE(ReplicationOriginOf({0, 0, 30, 40}, {0, 10, 30, 41}, 1, 40, 30).covered);
    // Inside, but the old content shown was cut short.
    EXPECT_FALSE(ReplicationOriginOf({0, 0, 30, 40}, {0, 10, 30, 40}, 1, 39, 30).covered);
    // The origin is the new corner within the old preview, in old preview pixels: columns (18 - 8)
    // x 2 = 20, rows (10 - 5) x 2 = 10.
    const ReplicationOrigin inside =
        ReplicationOriginOf({5, 8, 35, 48}, {10, 18, 26, 39}, 2, 80, 60);
    EXPECT_TRUE(inside.covered);
    EXPECT_EQ(inside.x, 20);
    EXPECT_EQ(inside.y, 10);
}

} // namespace
