// A layer's transparency alongside the colour, shown over the checkerboard where transparent,
// and the selection mask that mixes filtered and unfiltered pixels.
#include <gtest/gtest.h>

#include "contract/DisplayPixelMap.h"
#include "contract/HostRecord.h"
#include "host/core/MaskBlend.h"
#include "preview/tests/PreviewFixture.h"
#include "state/PreviewState.h"

namespace preview_testing {
namespace {

// Fixture for a layer whose alpha is a fourth plane next to three colour planes; set-up and
// helpers come from PreviewTest.
class PreviewLayer : public PreviewTest {};

TEST_F(PreviewLayer, TransparencyTravelsWithTheColourAndShowsTheCheckerboard) {
    // RGB with alpha: transparent in the left third, opaque elsewhere, a ramp in between.
    Image8 image = NoisyImage(240, 180, 4, 3);
    // Columns 0 to 80 get alpha 0, since the ramp itself starts at 0. Column 81 gets 4, column 143
    // gets 252, and from column 144 on the value is capped at 255.
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            image.At(x, y, 3) = x < 80 ? 0 : uint8_t(std::min(255, (x - 80) * 4));
        }
    }
    RunSetup setup;
    setup.source = image;
    setup.planeCount = 3;
    // The order is top, left, bottom, right, so this covers rows 60 to 139 and columns 100 to 199.
    // Alpha runs from 80 to 255 there, which gives the engine a real edge to smooth in that plane
    // too.
    setup.filterRect = HostRect{60, 100, 140, 200};
    setup.sourceLayer = {3, 1, 0, 0};
    setup.destLayer = {3, 1, 0, 0};
    Configure(std::move(setup));
    InModuleCall([&] {
        const PreviewState& state = previewState;
        ASSERT_TRUE(state.previewEnabled);
        const auto requests = session->Log().AdvanceStateRequests();
        // The size is asserted because the next lines index both entries. The plane numbers count
        // from zero, so a last plane of 3 means four planes.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].sourceLastPlane, 3) << "colour planes, then the transparency";
        EXPECT_EQ(requests[1].destLastPlane, 3);

        const CapturedDisplay& shown = LastDisplay();
        ASSERT_EQ(shown.colour.planes, 3);
        ASSERT_EQ(shown.masks.size(), 1u);
        EXPECT_EQ(shown.masks[0].kind, displayMaskKindPlain);
        // The transparency, smoothed inside the filter area like the colour planes.
        const PreviewRect filtered = state.filterInView;
        const Image8 engine = EngineOnArea(image, filtered, radius, threshold, quality, mode);
        // Mismatches are counted and checked once, so a broken preview gives one failure instead
        // of one for each byte.
        int32_t wrong = 0;
        for (int32_t py = 0; py < shown.colour.height; ++py) {
            for (int32_t px = 0; px < shown.colour.width; ++px) {
                const int32_t x = state.viewRect.left + px;
                const int32_t y = state.viewRect.top + py;
                const bool inside = x >= filtered.left && x < filtered.right && y >= filtered.top &&
                                    y < filtered.bottom;
                for (int32_t p = 0; p < 4; ++p) {
                    // The engine image starts at the corner of the filtered area, so its
                    // coordinates are taken relative to that corner, while the source is read at
                    // full image coordinates.
                    const uint8_t expected = inside
                                                 ? engine.At(x - filtered.left, y - filtered.top, p)
                                                 : image.At(x, y, p);
                    // Planes 0 to 2 come from the colour pixels and plane 3 from the mask, whose
                    // rows follow each other at the colour width without padding.
                    const uint8_t got =
                        p < 3 ? shown.colour.At(px, py, p)
                              : shown.masks[0].bytes[size_t(py * shown.colour.width + px)];
                    wrong += got != expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);

        // On the screen: the checkerboard where the layer is transparent.
        const Image8 screen = ComposeForScreen(shown);
        // View column of image column 79. If the view began at image column 40, this would be 39.
        // The assertion below ensures that the samples at view columns 0 and 8 are fully
        // transparent, so no layer colour mixes into them.
        const int32_t transparentColumn = 80 - state.viewRect.left - 1;
        ASSERT_GT(transparentColumn, 9);
        // The three samples expect light at (0, 0), dark at (8, 0) and light again at (8, 8). Each
        // reads a different channel, as the squares are grey.
        EXPECT_EQ(screen.At(0, 0, 0), veltane::host::checkerLight);
        EXPECT_EQ(screen.At(8, 0, 1), veltane::host::checkerDark);
        EXPECT_EQ(screen.At(8, 8, 2), veltane::host::checkerLight);
        EXPECT_EQ(PixelAt(control, shown.destColumn + 8, shown.destRow + 1),
                  RGB(veltane::host::checkerDark, veltane::host::checkerDark,
                      veltane::host::checkerDark));
        // The bottom right corner of the view is meant to lie past the ramp, where alpha is 255
        // and the layer's colour must reach the control unchanged.
        const int32_t opaque = shown.colour.width - 1;
        const int32_t row = shown.colour.height - 1;
        EXPECT_EQ(PixelAt(control, shown.destColumn + opaque, shown.destRow + row),
                  RGB(shown.colour.At(opaque, row, 0), shown.colour.At(opaque, row, 1),
                      shown.colour.At(opaque, row, 2)));
    });
}

// One run of the mask test; the text serves both in failure messages and as the suffix of the
// test's name.
struct MaskCase {
    const char* what;
    bool hostAppliesMask;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's text instead of its raw
// bytes.
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.what;
}

class PreviewMask : public PreviewTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(PreviewMask, MixesThroughTheMaskOnlyWhenTheHostAppliesIt) {
    const Image8 image = NoisyImage(300, 200, 3, 21);
    Image8 mask(300, 200, 1);
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 300; ++x) {
            // Wraps through the whole byte range within the filter area, so none, partial and full
            // mixing all occur. At x = 80, y = 50 the sum is 290, which gives 34.
            mask.At(x, y, 0) = uint8_t((x * 3 + y) % 256);
        }
    }
    RunSetup setup;
    setup.source = image;
    setup.filterRect = HostRect{50, 80, 150, 220};
    // The mask is present in both cases; only the flag on the next line differs, so the "ignored"
    // case shows that a mask alone changes nothing.
    setup.hasMask = true;
    setup.hostAppliesMask = GetParam().hostAppliesMask;
    setup.mask = mask;
    Configure(std::move(setup));
    // A row of the filter area, as an earlier request left it.
    session->Record().maskRect = HostRect{60, 90, 61, 220};
    InModuleCall([&] {
        const PreviewState& state = previewState;
        const auto requests = session->Log().AdvanceStateRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[1].maskRequested);
        EXPECT_EQ(requests[1].maskRect.top, state.filterInView.top);
        EXPECT_EQ(requests[1].maskRect.left, state.filterInView.left);
        EXPECT_EQ(requests[1].maskSampleStep, 65536);
        const HostFilterRecord& record = session->Record();
        // The preset top of 60 differs from the filter area's top of 50, so a restored rectangle
        // can be told from one the preview's own request left behind.
        EXPECT_EQ(record.maskRect.top, GetParam().hostAppliesMask ? 60 : state.filterInView.top)
            << "the mask rectangle is put back only when the host applies the mask";

        const PreviewRect filtered = state.filterInView;
        // The engine gets the plain source without the mask; mixing is worked out afterwards for
        // each pixel.
        const Image8 engine = EngineOnArea(image, filtered, radius, threshold, quality, mode);
        const CapturedDisplay& shown = LastDisplay();
        int32_t wrong = 0;
        for (int32_t y = filtered.top; y < filtered.bottom; ++y) {
            for (int32_t x = filtered.left; x < filtered.right; ++x) {
                for (int32_t p = 0; p < 3; ++p) {
                    // Two origins are in use: the engine result counts from the filtered area's
                    // corner, the display from the view's corner.
                    const uint8_t smoothed = engine.At(x - filtered.left, y - filtered.top, p);
                    const uint8_t expected =
                        GetParam().hostAppliesMask
                            ? veltane::host::BlendThroughMask(image.At(x, y, p), smoothed,
                                                              mask.At(x, y, 0))
                            : smoothed;
                    // Adds one for each differing byte, so the total covers all three planes of
                    // the filtered area.
                    wrong += shown.colour.At(x - state.viewRect.left, y - state.viewRect.top, p) !=
                             expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << GetParam().what;
    });
}

INSTANTIATE_TEST_SUITE_P(Masks, PreviewMask,
                         testing::Values(MaskCase{"applied", true}, MaskCase{"ignored", false}),
                         [](const testing::TestParamInfo<MaskCase>& info) {
                             // Becomes part of the test's name, so each text must be unique and
                             // made of letters, digits or underscores.
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace preview_testing
