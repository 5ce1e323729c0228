// What the host's display callback receives at each zoom, against the engine run on the part of
// the filter area in view as an area of its own, and the requests each zoom makes.
#include <gtest/gtest.h>

#include <string>

#include "contract/HostRecord.h"
#include "engine/EngineSeam.h"
#include "engine/reference/ReferenceEngine.h"
#include "host/core/SessionObserver.h"
#include "preview/PreviewZoom.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace preview_testing {
namespace {

// What the view shows: at R = 1 image pixel (left + x / M, top + y / M), filtered inside the
// filter area; at R > 1 the host's top-left sample of each block, with the filtered region's
// every R-th row and column placed from its own left edge.
Image8 ExpectedView(const Image8& source, const PreviewRect& view, const PreviewRect& filtered,
                    const Image8& engine, int32_t m, int32_t r, int32_t width, int32_t height) {
    Image8 expected(width, height, source.planes);
    for (int32_t py = 0; py < height; ++py) {
        for (int32_t px = 0; px < width; ++px) {
            int32_t x = 0;
            int32_t y = 0;
            if (r == 1) {
                x = view.left + px / m;
                y = view.top + py / m;
            } else {
                x = (view.left / r + px) * r;
                y = (view.top / r + py) * r;
            }
            for (int32_t p = 0; p < source.planes; ++p) {
                expected.At(px, py, p) = source.At(x, y, p);
            }
        }
    }
    if (r == 1) {
        for (int32_t py = 0; py < height; ++py) {
            for (int32_t px = 0; px < width; ++px) {
                const int32_t x = view.left + px / m;
                const int32_t y = view.top + py / m;
                if (x >= filtered.left && x < filtered.right && y >= filtered.top &&
                    y < filtered.bottom) {
                    for (int32_t p = 0; p < source.planes; ++p) {
                        expected.At(px, py, p) = engine.At(x - filtered.left, y - filtered.top, p);
                    }
                }
            }
        }
        return expected;
    }
    const int32_t firstColumn = (filtered.left - view.left) / r;
    for (int32_t i = filtered.top; i < filtered.bottom; ++i) {
        if ((i - view.top) % r != 0) {
            continue;
        }
        for (int32_t j = 0; j < (filtered.right - filtered.left) / r; ++j) {
            for (int32_t p = 0; p < source.planes; ++p) {
                expected.At(firstColumn + j, (i - view.top) / r, p) =
                    engine.At(j * r, i - filtered.top, p);
            }
        }
    }
    return expected;
}

class PreviewZoomLevels : public PreviewTest {
public:
    void SetUp() override {
        PreviewTest::SetUp();
        RunSetup setup;
        setup.source = NoisyImage(400, 300, 3, 11);
        setup.filterRect = HostRect{100, 150, 180, 260};
        Configure(std::move(setup));
    }

    // The last display against the engine's result for the filter area now in view.
    void ExpectViewShown(const char* what, const PreviewRect& engineArea) {
        const PreviewState& state = previewState;
        const Image8 engine =
            EngineOnArea(session->Source(), engineArea, radius, threshold, quality, mode);
        const CapturedDisplay& shown = LastDisplay();
        const int32_t width = std::min<int32_t>(state.viewPixelWidth, areaWidth);
        const int32_t height = std::min<int32_t>(state.viewPixelHeight, areaHeight);
        ASSERT_EQ(shown.colour.width, width) << what;
        ASSERT_EQ(shown.colour.height, height) << what;
        EXPECT_EQ(shown.destColumn, std::max(0, (areaWidth - state.viewPixelWidth) / 2) + 1);
        EXPECT_EQ(shown.destRow, std::max(0, (areaHeight - state.viewPixelHeight) / 2) + 1);
        const Image8 expected = ExpectedView(session->Source(), state.viewRect, engineArea, engine,
                                             state.magnification, state.reduction, width, height);
        int32_t wrong = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            wrong += expected.pixels[i] != shown.colour.pixels[i];
        }
        EXPECT_EQ(wrong, 0) << what << ": bytes that differ from the engine's area";
    }
};

TEST_F(PreviewZoomLevels, EachZoomShowsTheFilteredAreaAndAsksForWhatItNeeds) {
    InModuleCall([&] {
        // 100%: the first paint sets up, shows the source, then the filtered view.
        PreviewState& state = previewState;
        EXPECT_FALSE(state.setupPending);
        EXPECT_FALSE(state.needsUpdate);
        EXPECT_EQ(state.viewRect, (PreviewRect{65, 105, 215, 305}));
        EXPECT_EQ(state.filterInView, (PreviewRect{100, 150, 180, 260}));
        ASSERT_EQ(displays.size(), 2u) << "the source at once, then the filtered view";
        ExpectViewShown("100%", state.filterInView);
        const auto requests = session->Log().AdvanceStateRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].sourceRect.top, 65);
        EXPECT_EQ(requests[0].sourceRect.left, 105);
        EXPECT_EQ(requests[0].sourceRect.bottom, 215);
        EXPECT_EQ(requests[0].sourceRect.right, 305);
        EXPECT_EQ(requests[0].sourceSampleStep, 65536);
        EXPECT_EQ(requests[0].sourcePadding, -2);
        EXPECT_EQ(requests[0].sourceLastPlane, 2);
        EXPECT_EQ(requests[0].sourceRowStride, 200 * 3);
        EXPECT_EQ(requests[1].sourceRect.top, 100);
        EXPECT_EQ(requests[1].destRect.left, 150);
        EXPECT_EQ(requests[1].destRect.bottom, 180);
        EXPECT_EQ(requests[1].sourceSampleStep, 65536);
        const PreviewRect hundredPercentArea = state.filterInView;

        // 200% from the finished 100%: enlarged in memory, no request at all.
        session->Log().Clear();
        displays.clear();
        ZoomIn(dialog);
        EXPECT_FALSE(state.needsUpdate) << "the fast zoom-in serves the step";
        Paint();
        EXPECT_TRUE(session->Log().AdvanceStateRequests().empty());
        ASSERT_EQ(displays.size(), 1u);
        ExpectViewShown("fast 200%", hundredPercentArea);
        EXPECT_EQ(state.computedMagnification, 1) << "an enlargement is no completed update";

        // 300%: fetched again, one request per image row, then the filter request.
        session->Log().Clear();
        displays.clear();
        ZoomIn(dialog);
        EXPECT_TRUE(state.needsUpdate);
        Paint();
        const int32_t rows = state.viewRect.bottom - state.viewRect.top;
        const auto zoomed = session->Log().AdvanceStateRequests();
        ASSERT_EQ(zoomed.size(), size_t(rows) + 1);
        for (int32_t k = 0; k < rows; ++k) {
            EXPECT_EQ(zoomed[size_t(k)].sourceRect.top, state.viewRect.top + k);
            EXPECT_EQ(zoomed[size_t(k)].sourceRect.bottom, state.viewRect.top + k + 1);
            EXPECT_EQ(zoomed[size_t(k)].sourceSampleStep, 65536);
            EXPECT_EQ(zoomed[size_t(k)].destRect.bottom, zoomed[size_t(k)].destRect.top)
                << "rows come without destination pixels";
        }
        ExpectViewShown("300%", state.filterInView);

        // Back out to 100% and on to 50%: the whole image at a sample step of 2.
        ZoomOut(dialog);
        ZoomOut(dialog);
        ZoomOut(dialog);
        ASSERT_EQ(state.reduction, 2);
        session->Log().Clear();
        displays.clear();
        Paint();
        const auto reduced = session->Log().AdvanceStateRequests();
        ASSERT_EQ(reduced.size(), 2u);
        EXPECT_EQ(reduced[0].sourceSampleStep, 2 * 65536);
        EXPECT_EQ(reduced[0].sourceRect.bottom, 150);
        EXPECT_EQ(reduced[0].sourceRect.right, 200);
        EXPECT_EQ(reduced[1].sourceSampleStep, 65536) << "filtering is at full resolution";
        ExpectViewShown("50%", state.filterInView);
    });
}

// The host commits what its destination holds when the next request comes or the call ends, and
// the run after the dialog may fail or be cancelled before it writes the destination itself: the
// preview's filtering must leave the destination as the host delivered it.
TEST_F(PreviewZoomLevels, FilteringLeavesTheHostsDestinationAsDelivered) {
    InModuleCall([&] {
        ASSERT_EQ(displays.size(), 2u) << "the source, then the filtered view";
        EXPECT_NE(displays[1].colour.pixels, displays[0].colour.pixels)
            << "a control: the preview did filter";
        // A second update, so that the first one's destination is committed on the way.
        radius = 9.0f;
        currentGlobals->radius = radius;
        previewState.needsUpdate = true;
        Paint();
        ExpectViewShown("after a change", previewState.filterInView);
    });
    EXPECT_EQ(session->Output(), session->Source());
}

// A budget that cuts the whole of a 960 x 720 image into three bands of 250 rows (the driver
// takes half of it), with room for the preview to smooth them at once.
constexpr int32_t threeBandsBudget = 2 * (65536 + 8 * 960 * 4 + 2 * 960 * 5 * 250 + 960 * 5);

// The plain reference engine's preview run over `area` with that budget.
Image8 ReferenceOnArea(const Image8& image, const PreviewRect& area) {
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    Image8 source(width, height, image.planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < image.planes; ++p) {
                source.At(x, y, p) = image.At(area.left + x, area.top + y, p);
            }
        }
    }
    Image8 result = source;
    EngineSeam seam = {};
    seam.destLastPlane = int16_t(image.planes - 1);
    seam.bufferBudget = threeBandsBudget;
    seam.sourcePixels = source.pixels.data();
    seam.sourceRowStride = int32_t(source.RowBytes());
    seam.destPixels = result.pixels.data();
    seam.destRowStride = int32_t(result.RowBytes());
    seam.radius = 3.0f;
    seam.threshold = 25.0f;
    seam.quality = 5;
    seam.regionInMemory = true;
    EXPECT_EQ(reference::SmoothArea(&seam, height, width), 0);
    return result;
}

// Every call the host gets, on the thread that runs the module's calls or another.
class CallingThreads final : public veltane::host::SessionObserver {
public:
    std::optional<int16_t> AnswerRequest(const veltane::host::RegionRequest&) override {
        Note();
        return std::nullopt;
    }
    void ProgressReported(const veltane::host::ProgressCall&) override { Note(); }
    bool CancelRequested() override {
        Note();
        return false;
    }
    int16_t Displayed(const veltane::host::DisplayCall&) override {
        Note();
        ++displays;
        return 0;
    }
    const DWORD expected = GetCurrentThreadId();
    int32_t calls = 0;
    int32_t displays = 0;
    int32_t offThread = 0;

private:
    void Note() {
        ++calls;
        offThread += GetCurrentThreadId() != expected;
    }
};

class PreviewBandsOnThreads : public PreviewTest, public testing::WithParamInterface<int32_t> {};

TEST_P(PreviewBandsOnThreads, TheWholeImageInBandsShowsTheReferenceEngineCalledFromOneThread) {
    static const Image8 image = NoisyImage(960, 720, 3, 61);
    static const Image8 reference = ReferenceOnArea(image, PreviewRect{0, 0, 720, 960});
    RunSetup setup;
    setup.source = image;
    setup.engineThreads = GetParam();
    Configure(std::move(setup));
    session->Record().bufferBudget = threeBandsBudget;
    CallingThreads threads;
    session->Attach(threads);
    InModuleCall([&] {
        PreviewState& state = previewState;
        while (state.reduction < state.maxReduction) {
            ZoomOut(dialog);
        }
        displays.clear();
        Paint();
        ASSERT_FALSE(state.needsUpdate);
        ASSERT_EQ(state.filterInView, (PreviewRect{0, 0, 720, 960})) << "the whole image in view";
        const CapturedDisplay& shown = LastDisplay();
        const Image8 expected =
            ExpectedView(image, state.viewRect, state.filterInView, reference, state.magnification,
                         state.reduction, shown.colour.width, shown.colour.height);
        int32_t wrong = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            wrong += expected.pixels[i] != shown.colour.pixels[i];
        }
        EXPECT_EQ(wrong, 0) << "bytes that differ from the reference engine";
    });
    EXPECT_GT(threads.displays, 0);
    EXPECT_EQ(threads.offThread, 0) << "of " << threads.calls << " host calls";
}

INSTANTIATE_TEST_SUITE_P(Threads, PreviewBandsOnThreads, testing::Values(1, 2, 4, 15),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return "On" + std::to_string(info.param) + "Threads";
                         });

} // namespace
} // namespace preview_testing
