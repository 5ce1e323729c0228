// The host's full-resolution delivery kept between changes of a value: while the view stays put
// a change asks the host for nothing and shows what a fresh fetch would show; a zoom fetches
// again; without room in the memory limit for the copy of the unfiltered view nothing is kept,
// and every copy is freed.
#include <gtest/gtest.h>

#include <string>

#include "contract/HostRecord.h"
#include "hostlib/PluginTestControl.h"
#include "preview/KeptSource.h"
#include "preview/PreviewZoom.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace preview_testing {
namespace {

// Counts pointer blocks only. The tests compare counts taken before and after a step, so that one
// copy shows as a difference of one.
int32_t LivePointers() {
    int32_t pointers = 0;
    PluginTestLiveBlocks(&pointers, nullptr);
    return pointers;
}

// Bytes of the display's colour and planes that differ between two displays.
int32_t BytesDiffering(const CapturedDisplay& a, const CapturedDisplay& b) {
    // Displays of different shape give -1, which fails a comparison with 0 and keeps the loops
    // below from reading past the shorter one.
    if (a.colour.pixels.size() != b.colour.pixels.size() || a.masks.size() != b.masks.size()) {
        return -1;
    }
    int32_t differing = 0;
    for (size_t i = 0; i < a.colour.pixels.size(); ++i) {
        differing += a.colour.pixels[i] != b.colour.pixels[i];
    }
    for (size_t m = 0; m < a.masks.size(); ++m) {
        // A mask that differs adds one however many of its bytes differ. Callers only compare the
        // sum with 0.
        if (a.masks[m].bytes != b.masks[m].bytes) {
            ++differing;
        }
    }
    return differing;
}

// The filtered region of the last display at R = 1 against the engine's result for it.
int32_t FilteredBytesUnlikeTheEngine(const PreviewTest& test) {
    // Both images are walked in image coordinates but start at different corners. With
    // viewRect.left 50 and area.left 60, image column 60 is column 10 of the display and column 0
    // of the engine's result. The mapping has no scale, so it holds only at 100%.
    const PreviewState& state = previewState;
    const PreviewRect area = state.filterInView;
    const Image8 engine =
        EngineOnArea(test.session->Source(), area, currentGlobals->radius,
                     currentGlobals->threshold, currentGlobals->quality, currentGlobals->mode);
    const CapturedDisplay& shown = test.LastDisplay();
    int32_t wrong = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            for (int32_t p = 0; p < shown.colour.planes; ++p) {
                wrong += shown.colour.At(x - state.viewRect.left, y - state.viewRect.top, p) !=
                         engine.At(x - area.left, y - area.top, p);
            }
        }
    }
    return wrong;
}

// Stands in for an edit in the dialog: the values go straight into the current globals and
// needsUpdate makes the next Paint filter again. It needs a module call in progress, since
// currentGlobals is null outside one.
void ChangeValues(float radius) {
    currentGlobals->radius = radius;
    currentGlobals->threshold = 60.0f;
    currentGlobals->mode = 2;
    previewState.needsUpdate = true;
}

// One view in which a kept delivery must serve. The zoom steps are taken first, so the copy under
// test belongs to the view they lead to.
struct KeptCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t imagePlanes; // a fourth plane is the layer's transparency
    HostRect filterRect;
    bool throughMask;
    int32_t zoomOuts; // zoom steps taken before the change
    int32_t zoomIns;
};

void PrintTo(const KeptCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewKeptSource : public PreviewTest, public testing::WithParamInterface<KeptCase> {};

TEST_P(PreviewKeptSource, AValueChangeInTheSameViewAsksNothingAndShowsWhatAFetchWould) {
    const KeptCase& c = GetParam();
    RunSetup setup;
    setup.source = NoisyImage(c.width, c.height, c.imagePlanes, 29);
    setup.filterRect = c.filterRect;
    // planeCount covers the colour planes alone, so a four-plane image still says 3 and the layer
    // fields account for the remaining plane.
    if (c.imagePlanes == 4) {
        setup.planeCount = 3;
        setup.sourceLayer = {3, 1, 0, 0};
        setup.destLayer = {3, 1, 0, 0};
    }
    if (c.throughMask) {
        Image8 mask(c.width, c.height, 1);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                // A varied mask makes a shifted or wrongly scaled one visible: (10, 20) gives 110,
                // and (60, 0) gives 300 % 256 = 44.
                mask.At(x, y, 0) = uint8_t((x * 5 + y * 3) % 256);
            }
        }
        setup.hasMask = true;
        setup.hostAppliesMask = true;
        setup.mask = mask;
    }
    Configure(std::move(setup));
    InModuleCall([&] {
        // Each zoom step is painted, so its fetch is finished and logged before the log is cleared
        // for the measurement.
        for (int32_t i = 0; i < c.zoomOuts; ++i) {
            ZoomOut(dialog);
            Paint();
        }
        for (int32_t i = 0; i < c.zoomIns; ++i) {
            ZoomIn(dialog);
            Paint();
        }
        ASSERT_FALSE(previewState.needsUpdate);
        session->Log().Clear();
        displays.clear();
        ChangeValues(9.5f);
        Paint();
        EXPECT_TRUE(session->Log().AdvanceStateRequests().empty()) << "the kept delivery serves";
        ASSERT_EQ(displays.size(), 2u) << "the unfiltered view, then the filtered one";
        // Copied because `displays` is cleared and filled again by the fresh fetch below.
        const std::vector<CapturedDisplay> fromCopy = displays;
        // The engine's result matches the display pixel for pixel only at 100% and without a mask.
        // The other cases rely on the comparison with a fresh fetch.
        if (c.zoomOuts == 0 && c.zoomIns == 0 && !c.throughMask) {
            EXPECT_EQ(FilteredBytesUnlikeTheEngine(*this), 0) << "the new values are shown";
        }

        // The same update from a fresh fetch.
        ReleaseKeptSource();
        session->Log().Clear();
        displays.clear();
        previewState.needsUpdate = true;
        Paint();
        EXPECT_FALSE(session->Log().AdvanceStateRequests().empty());
        ASSERT_EQ(displays.size(), fromCopy.size());
        for (size_t i = 0; i < displays.size(); ++i) {
            EXPECT_EQ(BytesDiffering(fromCopy[i], displays[i]), 0) << "display " << i;
        }
    });
}

// A HostRect lists top, left, bottom, right: {40, 90, 430, 610} is 520 wide and 390 high, which at
// 50% is 260 by 195 and still larger than the 200 by 150 view. Two zoom steps in give the 300% of
// the last case.
INSTANTIATE_TEST_SUITE_P(
    Views, PreviewKeptSource,
    testing::Values(KeptCase{"WholeImageAt100", 300, 200, 3, HostRect{0, 0, 200, 300}, false, 0, 0},
                    KeptCase{"PartOfTheImageAt50", 700, 500, 3, HostRect{40, 90, 430, 610}, false,
                             1, 0},
                    KeptCase{"ThroughTheMask", 300, 200, 3, HostRect{30, 60, 170, 250}, true, 0, 0},
                    KeptCase{"LayerAt300", 300, 200, 4, HostRect{60, 100, 140, 200}, false, 0, 2}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

class PreviewKeptSourceLife : public PreviewTest {
public:
    void ConfigureNoisy(int32_t width, int32_t height) {
        RunSetup setup;
        setup.source = NoisyImage(width, height, 3, 31);
        Configure(std::move(setup));
    }
};

TEST_F(PreviewKeptSourceLife, AZoomFreesTheCopyAndFetchesItsViewAgain) {
    ConfigureNoisy(800, 600);
    // Taken before the windows open, so it includes none of the preview's buffers and can be
    // compared again after they close.
    const int32_t before = LivePointers();
    InModuleCall([&] {
        const int32_t withCopy = LivePointers();
        ZoomOut(dialog);
        // The zoom itself frees the copy, before any paint. Only one block goes, so the image
        // buffer is still held at this point.
        EXPECT_EQ(LivePointers(), withCopy - 1) << "what was kept for the view left is freed";
        session->Log().Clear();
        Paint();
        auto requests = session->Log().AdvanceStateRequests();
        ASSERT_EQ(requests.size(), 2u) << "the view at 50%, then its filter request";
        // The step is fixed point with 16 fraction bits: 2 * 65536 is 2.0, every second source
        // pixel, and 65536 is 1.0.
        EXPECT_EQ(requests[0].sourceSampleStep, 2 * 65536);
        // The filter request is recognised by a destination rectangle that is not empty.
        EXPECT_NE(requests[1].destRect.bottom, requests[1].destRect.top);
        EXPECT_EQ(LivePointers(), withCopy) << "kept again, for the new view";

        session->Log().Clear();
        // A change of values at 50% must be served by the copy made for this view, not by a new
        // fetch.
        ChangeValues(7.0f);
        Paint();
        EXPECT_TRUE(session->Log().AdvanceStateRequests().empty());

        ZoomIn(dialog);
        // Cleared after the zoom, so the two requests counted next come from the paint alone.
        session->Log().Clear();
        Paint();
        requests = session->Log().AdvanceStateRequests();
        ASSERT_EQ(requests.size(), 2u) << "back at 100%: fetched again";
        EXPECT_EQ(requests[0].sourceSampleStep, 65536);
        EXPECT_EQ(FilteredBytesUnlikeTheEngine(*this), 0);
    });
    EXPECT_EQ(LivePointers(), before) << "nothing outlives the dialog";
}

// A limit on either side of the boundary: with 0 spare bytes the copy fits exactly, with -1 it is
// one byte too large.
struct RoomCase {
    const char* name;
    int32_t spare; // bytes of room beside the budget beyond what the copy takes
    bool kept;
};

void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewKeptSourceRoom : public PreviewKeptSourceLife,
                              public testing::WithParamInterface<RoomCase> {};

TEST_P(PreviewKeptSourceRoom, IsKeptOnlyWhenTheMemoryLimitHasRoomAndTheResultIsTheSame) {
    const RoomCase& c = GetParam();
    // What is copied is the preview's image buffer as the fetch left it; the delivery itself
    // stays the host's.
    ConfigureNoisy(areaWidth, areaHeight);
    HostFilterRecord& record = session->Record();
    const int32_t copyBytes = PreviewImageBufferSize(areaWidth, areaHeight, int16_t(3));
    // Set before the module call, because the opening paint already decides whether a copy is
    // kept. The copy has to fit beside the whole engine budget, not inside it.
    record.memoryLimit = record.bufferBudget + copyBytes + c.spare;
    const int32_t before = LivePointers();
    InModuleCall([&] {
        EXPECT_EQ(previewState.kept.unfiltered != nullptr, c.kept);
        // Two changes in a row show that a copy is still there after it has served once. Without
        // one, each change costs two requests, the view and the filter.
        for (float radius : {6.0f, 11.5f}) {
            session->Log().Clear();
            ChangeValues(radius);
            Paint();
            EXPECT_EQ(session->Log().AdvanceStateRequests().size(), c.kept ? 0u : 2u)
                << "Radius " << radius;
            EXPECT_EQ(FilteredBytesUnlikeTheEngine(*this), 0) << "Radius " << radius;
        }
        const int32_t live = LivePointers();
        // Also called when nothing was kept, where it must free no block.
        ReleaseKeptSource();
        EXPECT_EQ(live - LivePointers(), c.kept ? 1 : 0) << "the copy is one block";
    });
    // Closing the windows has released the remaining buffers, so the count is back where it
    // started in both cases.
    EXPECT_EQ(LivePointers(), before);
}

INSTANTIATE_TEST_SUITE_P(Limits, PreviewKeptSourceRoom,
                         testing::Values(RoomCase{"RoomForTheCopy", 0, true},
                                         RoomCase{"OneByteShort", -1, false}),
                         [](const testing::TestParamInfo<RoomCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace preview_testing
