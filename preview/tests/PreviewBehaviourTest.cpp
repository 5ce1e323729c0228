// The preview as a person meets it: a small image centred and framed, a parameter change that
// reaches the next display, the fast zoom-in and when it is refused, and the busy line.
#include <gtest/gtest.h>

#include "contract/HostRecord.h"
#include "dialog/MessageHook.h"
#include "hostlib/PluginTestControl.h"
#include "preview/PreviewTick.h"
#include "preview/PreviewZoom.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "ui/DialogCursors.h"

namespace preview_testing {
namespace {

// Adds to the shared fixture a noisy three-plane image and a byte-by-byte check of the last
// display against the engine. The tests change the preview state directly, let the control paint,
// and look at the displays, the state and the pixels on screen.
class PreviewBehaviour : public PreviewTest {
public:
    void ConfigureNoisy(int32_t width, int32_t height) {
        RunSetup setup;
        setup.source = NoisyImage(width, height, 3, 17);
        Configure(std::move(setup));
    }

    // The last display at R = 1 against the engine on the filter area in view.
    int32_t BytesDifferingFromTheEngine() {
        const PreviewState& state = previewState;
        // The engine's result covers only this area, so its pixel (0, 0) is the area's top left
        // corner and not the image's.
        const PreviewRect area = state.filterInView;
        const Image8 engine =
            EngineOnArea(session->Source(), area, currentGlobals->radius, currentGlobals->threshold,
                         currentGlobals->quality, currentGlobals->mode);
        const CapturedDisplay& shown = LastDisplay();
        const int32_t m = state.magnification;
        int32_t wrong = 0;
        for (int32_t py = 0; py < shown.colour.height; ++py) {
            for (int32_t px = 0; px < shown.colour.width; ++px) {
                // Each image pixel is shown as an m x m block, so dividing by m finds its source.
                // At m = 2, px = 5 belongs to the image column viewRect.left + 2, and subtracting
                // area.left turns that into a column of the engine's result.
                const int32_t x = state.viewRect.left + px / m - area.left;
                const int32_t y = state.viewRect.top + py / m - area.top;
                for (int32_t p = 0; p < 3; ++p) {
                    // The comparison adds 1 for each differing byte, so one wrong pixel can count
                    // up to three times.
                    wrong += shown.colour.At(px, py, p) != engine.At(x, y, p);
                }
            }
        }
        return wrong;
    }
};

TEST_F(PreviewBehaviour, ASmallImageIsCentredFramedAndCannotBeReduced) {
    ConfigureNoisy(120, 90);
    InModuleCall([&] {
        const PreviewState& state = previewState;
        EXPECT_EQ(state.maxReduction, 1);
        EXPECT_FALSE(IsWindowEnabled(zoomOut));
        // The rectangle lists top, left, bottom, right, so 90 is the height and 120 the width.
        EXPECT_EQ(state.viewRect, (PreviewRect{0, 0, 90, 120}));
        const CapturedDisplay& shown = LastDisplay();
        EXPECT_EQ(shown.destColumn, 41);
        EXPECT_EQ(shown.destRow, 31);
        EXPECT_EQ(BytesDifferingFromTheEngine(), 0);
        // The frame hugs the image: one pixel outside it, in the dialog's coordinates.
        RECT control_rect;
        GetWindowRect(control, &control_rect);
        POINT origin{control_rect.left, control_rect.top};
        ScreenToClient(dialog, &origin);
        // The display starts at column 41 and row 31 of the control, so a frame one pixel outside
        // it starts at 40 and 30.
        EXPECT_EQ(state.imageFrame.left, origin.x + 40);
        EXPECT_EQ(state.imageFrame.top, origin.y + 30);
        // One frame pixel on either side: 120 + 2 and 90 + 2.
        EXPECT_EQ(state.imageFrame.right - state.imageFrame.left, 122);
        EXPECT_EQ(state.imageFrame.bottom - state.imageFrame.top, 92);
        EXPECT_EQ(PixelAt(dialog, state.imageFrame.left, state.imageFrame.top + 5), RGB(0, 0, 0));
        // The point (10, 10) lies left of column 41 and above row 31, outside the image and its
        // frame.
        EXPECT_EQ(PixelAt(control, 10, 10), GetSysColor(COLOR_BTNFACE))
            << "the area around a small image shows the button face";
    });
}

TEST_F(PreviewBehaviour, AViewThatShrinksErasesTheOldFrame) {
    // 150 x 100: centred at 100%, filling the area at 200%.
    ConfigureNoisy(150, 100);
    InModuleCall([&] {
        const PreviewState& state = previewState;
        ZoomIn(dialog);
        Paint();
        // Taken as a copy, because state is a reference and the paint after ZoomOut replaces
        // imageFrame.
        const PreviewFrame full = state.imageFrame;
        EXPECT_EQ(PixelAt(dialog, full.left, full.top + 5), RGB(0, 0, 0));
        ZoomOut(dialog);
        Paint();
        const PreviewFrame small = state.imageFrame;
        // Back at 100% the image is 150 pixels wide, plus one frame pixel on either side.
        EXPECT_EQ(small.right - small.left, 152);
        EXPECT_EQ(PixelAt(dialog, full.left, full.top + 5), GetSysColor(COLOR_BTNFACE))
            << "the frame around the whole area is gone";
        EXPECT_EQ(PixelAt(dialog, small.left, small.top + 5), RGB(0, 0, 0));
        EXPECT_EQ(PixelAt(control, 5, 5), GetSysColor(COLOR_BTNFACE))
            << "the enlarged view is cleared from around the smaller one";
    });
}

TEST_F(PreviewBehaviour, AParameterChangeReachesTheNextDisplay) {
    ConfigureNoisy(300, 200);
    InModuleCall([&] {
        EXPECT_EQ(BytesDifferingFromTheEngine(), 0);
        const std::vector<uint8_t> before = LastDisplay().colour.pixels;
        currentGlobals->radius = 9.5f;
        currentGlobals->threshold = 60.0f;
        currentGlobals->mode = 2;
        // Writing the parameters does not make the view stale by itself; without this flag the
        // paint would have no reason to filter again.
        previewState.needsUpdate = true;
        Paint();
        // Shows that the new values really change the picture, so that the engine comparison below
        // cannot pass on the old display.
        EXPECT_NE(LastDisplay().colour.pixels, before);
        EXPECT_EQ(BytesDifferingFromTheEngine(), 0) << "the new values are what is shown";
    });
}

TEST_F(PreviewBehaviour, FastZoomInIsRefusedWhileAnUpdateIsPending) {
    ConfigureNoisy(300, 200);
    InModuleCall([&] {
        PreviewState& state = previewState;
        currentGlobals->radius = 12.0f;
        state.needsUpdate = true; // a change whose paint has not run yet
        // With the log emptied here, any request found after the paint shows that the source was
        // fetched again instead of being enlarged in memory.
        session->Log().Clear();
        ZoomIn(dialog);
        EXPECT_TRUE(state.needsUpdate) << "the older preview is not enlarged";
        Paint();
        EXPECT_FALSE(session->Log().AdvanceStateRequests().empty());
        // The preview was computed at the new level itself, one step up from 1.
        EXPECT_EQ(state.computedMagnification, 2);
        EXPECT_EQ(BytesDifferingFromTheEngine(), 0);
    });
}

TEST_F(PreviewBehaviour, FastZoomInIsRefusedWithoutTheCopyOfAPresentPlaneSet) {
    RunSetup setup;
    // Four planes: three of colour and one of transparency, which gives the preview a second plane
    // set with a copy of its own.
    setup.source = NoisyImage(300, 200, 4, 2);
    setup.planeCount = 3;
    setup.sourceLayer = {3, 1, 0, 0};
    setup.destLayer = {3, 1, 0, 0};
    Configure(std::move(setup));
    // Allocations in order: image buffer, its copy, transparency, its copy.
    PluginTestFailAllocationsAfter(3);
    InModuleCall([&] {
        PreviewState& state = previewState;
        // A missing copy must not switch the preview off. If it did, ZoomIn would return at once
        // and the last check would say nothing about the fast path.
        ASSERT_TRUE(state.previewEnabled);
        EXPECT_FALSE(state.transparencyCopyOk);
        ZoomIn(dialog);
        // ZoomIn has moved to the new level, but ReplicateForZoomIn refused, so the flag set by
        // MoveTo stays.
        EXPECT_TRUE(state.needsUpdate);
    });
}

TEST_F(PreviewBehaviour, TheBusyLineBlinksWhileFilteringAndIsOffAfterThePaint) {
    ConfigureNoisy(300, 200);
    // Every tick count is 100 later than the one before: each plane blinks the line.
    PluginTestSetTicks(1, 100);
    std::vector<std::pair<bool, COLORREF>> seen;
    // The middle of the line, two pixels above the zoom text's bottom.
    const auto linePixel = [&] {
        RECT client;
        GetClientRect(zoomText, &client);
        return PixelAt(zoomText, (client.left + client.right) / 2, client.bottom - 2);
    };
    // Has to be in place before InModuleCall, since the first paint has already run when the body
    // starts. It records the line at each of the two displays: the source, then the smoothed view.
    onDisplay = [&] { seen.emplace_back(previewState.busyLineShown, linePixel()); };
    InModuleCall([&] {
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[0].first) << "nothing blinked before the source was shown";
        EXPECT_TRUE(seen[1].first) << "three planes: on, off, on";
        EXPECT_EQ(seen[1].second, RGB(0, 0, 0));
        EXPECT_FALSE(previewState.busyLineShown);
        EXPECT_EQ(linePixel(), GetSysColor(COLOR_BTNFACE));
    });
}

TEST_F(PreviewBehaviour, TheTickBringsADeferredUpdateUpToDateUnlessAButtonIsAimedAt) {
    ConfigureNoisy(300, 200);
    InModuleCall([&] {
        PreviewState& state = previewState;
        Module().dialog.activeDialog = dialog;
        // The opening paint has already added displays, so the checks compare with this count and
        // not with zero.
        const size_t shown = displays.size();
        state.needsUpdate = true;
        // The same tick is sent three times, with one condition changed each time: stale but not
        // deferred, deferred with a button aimed at, then deferred with none. Only the last may
        // display anything.
        state.updateDeferred = false;
        PreviewTick(dialog, WM_TIMER, 0, 0);
        EXPECT_EQ(displays.size(), shown) << "nothing is deferred, so the tick does nothing";
        state.updateDeferred = true;
        Module().dialog.aimedAtButton = true;
        PreviewTick(dialog, WM_TIMER, 0, 0);
        EXPECT_EQ(displays.size(), shown) << "not while a button is aimed at";
        Module().dialog.aimedAtButton = false;
        PreviewTick(dialog, WM_TIMER, 0, 0);
        EXPECT_EQ(displays.size(), shown + 2) << "the source, then the smoothed view";
        EXPECT_FALSE(state.needsUpdate);
        EXPECT_FALSE(state.updateDeferred) << "a completed update clears it";
        EXPECT_FALSE(state.busyLineShown);
        // The module state outlives this body, so the dialog's handle is taken out again.
        Module().dialog.activeDialog = nullptr;
    });
}

TEST_F(PreviewBehaviour, TheHandOverAnEnabledPreviewOnly) {
    ConfigureNoisy(300, 200);
    InModuleCall([&] {
        Module().handCursor = LoadCursor(nullptr, IDC_HAND);
        Module().arrowCursor = LoadCursor(nullptr, IDC_ARROW);
        // Starting from the arrow means that a hand seen afterwards can only have come from the
        // message.
        SetCursor(Module().arrowCursor);
        // The message carries the window under the cursor, then the hit-test code in the low word
        // and the mouse message in the high word.
        SendMessageA(control, WM_SETCURSOR, WPARAM(control), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), Module().handCursor);
        Paint();
        EXPECT_EQ(GetCursor(), Module().arrowCursor) << "each paint ends with the arrow";
        // The paint above left the arrow, so an unchanged cursor is the arrow here.
        previewState.previewEnabled = false;
        SendMessageA(control, WM_SETCURSOR, WPARAM(control), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), Module().arrowCursor) << "an off preview leaves the cursor alone";
        // Cursors loaded with a null instance are shared system ones, so the handles are dropped
        // without being destroyed.
        Module().handCursor = Module().arrowCursor = nullptr;
    });
}

} // namespace
} // namespace preview_testing
