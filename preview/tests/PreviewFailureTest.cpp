// When the preview cannot run: each placeholder and what chooses it, buffers released on the way
// out, the preview staying off, and the host's cancellation answer that only postpones.
#include <gtest/gtest.h>

#include <functional>

#include "contract/HostRecord.h"
#include "hostlib/PluginTestControl.h"
#include "preview/PreviewPainting.h"
#include "preview/PreviewZoom.h"
#include "preview/tests/PreviewFixture.h"
#include "state/PreviewState.h"

namespace preview_testing {
namespace {

// Counts live pointer blocks only. The handle count is asked for because the call reports both,
// and is then dropped.
int32_t LivePointers() {
    int32_t pointers = 0;
    int32_t handles = 0;
    PluginTestLiveBlocks(&pointers, &handles);
    return pointers;
}

// Pixels of the control's client area that are not the button face: the placeholder's text
// and frame.
int32_t InkIn(HWND control, int32_t top, int32_t bottom) {
    HDC dc = GetDC(control);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int32_t ink = 0;
    for (int32_t y = top; y < bottom; ++y) {
        // The control is areaWidth + 2 = 202 columns wide, so x from 2 to 199 leaves out two
        // columns at each side. The upright edges of a frame therefore never count as text.
        for (int32_t x = 2; x < areaWidth; ++x) {
            ink += GetPixel(dc, x, y) != face;
        }
    }
    ReleaseDC(control, dc);
    return ink;
}

// One way to put the preview out of action. `arrange` spoils a configured session, `text` is the
// id expected for the placeholder's first line, and the two flags are the reasons expected in the
// preview state.
struct OffCase {
    const char* what;
    std::function<void(RecordedSession&)> arrange;
    unsigned text;
    bool memoryShort;
    bool hostFailed;
};

void PrintTo(const OffCase& c, std::ostream* out) {
    *out << c.what;
}

class PreviewOff : public PreviewTest, public testing::WithParamInterface<OffCase> {};

TEST_P(PreviewOff, ShowsItsPlaceholderAndStaysOff) {
    const OffCase& c = GetParam();
    RunSetup setup;
    setup.source = NoisyImage(300, 200, 3, 5);
    Configure(std::move(setup));
    // This has to follow Configure, which creates the session and would overwrite a budget set
    // earlier, and to precede InModuleCall, whose opening paint is where the failure is met.
    c.arrange(*session);
    InModuleCall([&] {
        const PreviewState& state = previewState;
        EXPECT_FALSE(state.previewEnabled);
        EXPECT_EQ(PlaceholderFirstText(), c.text);
        EXPECT_EQ(state.previewMemoryShort, c.memoryShort);
        EXPECT_EQ(state.previewHostFailed, c.hostFailed);
        EXPECT_EQ(LivePointers(), 0) << "the buffers go when the preview goes off";
        EXPECT_EQ(state.imageBuffer, nullptr);

        // Off is final: a later paint asks nothing of the host and shows the placeholder.
        const size_t requests = session->Log().AdvanceStateRequests().size();
        const size_t shown = displays.size();
        const int32_t magnification = state.magnification;
        // Zooming normally changes the magnification and calls for an update, so it is the
        // strongest prompt to start work again before the paint.
        ZoomIn(dialog);
        Paint();
        EXPECT_EQ(session->Log().AdvanceStateRequests().size(), requests);
        EXPECT_EQ(displays.size(), shown);
        EXPECT_EQ(state.magnification, magnification) << "zooming does nothing while off";
        // The three lines sit at a quarter, a half and three quarters of the height less 12.
        const int32_t h = areaHeight + 2 - 12;
        for (const int32_t line : {h / 4, h / 2, 3 * h / 4}) {
            EXPECT_GT(InkIn(control, line, line + 8), 0) << "no text at row " << line;
        }
    });
}

// Three cases share text 326 and are told apart by the flags: a failed image buffer sets neither,
// while -108 from the host or a budget of 1000 bytes sets memoryShort. Request 1 fetches the view
// and request 2 belongs to the filter, so the number passed to FailAdvanceStateCall picks the
// stage that fails.
INSTANTIATE_TEST_SUITE_P(
    Previews, PreviewOff,
    testing::Values(
        OffCase{"no memory for the image buffer",
                [](RecordedSession&) { PluginTestFailNextAllocations(1); }, 326, false, false},
        OffCase{"no display callback",
                [](RecordedSession& session) { session.Record().displayProc = nullptr; }, 329,
                false, false},
        OffCase{"no advance-state callback",
                [](RecordedSession& session) { session.Record().advanceStateProc = nullptr; }, 332,
                false, false},
        OffCase{"the host refuses the view",
                [](RecordedSession& session) { session.FailAdvanceStateCall(1, -1); }, 335, false,
                true},
        OffCase{"the host has no memory for the filter request",
                [](RecordedSession& session) { session.FailAdvanceStateCall(2, -108); }, 326, true,
                false},
        OffCase{"the engine gets no memory",
                [](RecordedSession& session) { session.Record().bufferBudget = 1000; }, 326, true,
                false}),
    [](const testing::TestParamInfo<OffCase>& info) {
        // Test names may hold only letters, digits and underscores, so "no display callback"
        // becomes "no_display_callback". The cast keeps the argument of isalnum from being
        // negative.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            name += std::isalnum(uint8_t(*c)) ? *c : '_';
        }
        return name;
    });

class PreviewCancel : public PreviewTest {
public:
    // The base goes first because it resets previewState, and Configure then writes the plane
    // count there.
    void SetUp() override {
        PreviewTest::SetUp();
        RunSetup setup;
        setup.source = NoisyImage(400, 300, 3, 9);
        Configure(std::move(setup));
    }
};

TEST_F(PreviewCancel, DuringTheFilterRequestLeavesTheSourceShownAndTriesAgain) {
    // Four different values make a rectangle that was not restored, or restored with its sides
    // mixed up, show in the checks below.
    session->Record().destRect = HostRect{1, 2, 3, 4};
    // Request 1 succeeds, so the unfiltered view is displayed. Request 2 then answers -128, which
    // is treated as a cancellation and not as a failure that turns the preview off.
    session->FailAdvanceStateCall(2, -128);
    InModuleCall([&] {
        const PreviewState& state = previewState;
        EXPECT_TRUE(state.previewEnabled);
        EXPECT_TRUE(state.needsUpdate);
        EXPECT_EQ(cancelCommands, 1) << "the Cancel button is sent its command";
        EXPECT_EQ(displays.size(), 1u) << "only the unfiltered source";
        const HostFilterRecord& record = session->Record();
        EXPECT_EQ(record.destRect.top, 1) << "the destination is put back";
        EXPECT_EQ(record.destRect.right, 4);
        Paint();
        EXPECT_FALSE(state.needsUpdate);
        // The one display from the opening paint plus an unfiltered and a filtered one from this
        // paint make three.
        EXPECT_EQ(displays.size(), 3u) << "the next paint fetches and filters again";
    });
}

TEST_F(PreviewCancel, DuringAMagnifiedFetchKeepsTheRowsAlreadyExpanded) {
    InModuleCall([&] {
        PreviewState& state = previewState;
        ZoomIn(dialog);
        ZoomIn(dialog);
        ASSERT_EQ(state.magnification, 3);
        // A known filler shows which buffer rows the interrupted fetch wrote.
        std::fill(state.imageBuffer, state.imageBuffer + state.imageBufferSize, uint8_t(7));
        displays.clear();
        // The magnified fetch asks for one image row at a time, so nine requests succeed and the
        // tenth is cancelled.
        session->FailAdvanceStateCall(10, -128);
        Paint();
        EXPECT_EQ(cancelCommands, 1);
        EXPECT_TRUE(displays.empty()) << "nothing is drawn";
        EXPECT_TRUE(state.needsUpdate);
        // Nine image rows, 27 buffer rows, are written; the rest keep what they held.
        const Image8& source = session->Source();
        // Thirty rows cover the nine expanded image rows and the three buffer rows of the
        // cancelled one. Row 26 comes from image row 26 / 3 = 8, and row 27 must still hold 7.
        for (int32_t row = 0; row < 30; ++row) {
            const uint8_t* line = state.imageBuffer + row * state.viewRowBytes;
            const uint8_t expected =
                row < 27 ? source.At(state.viewRect.left, state.viewRect.top + row / 3, 0) : 7;
            EXPECT_EQ(line[0], expected) << "buffer row " << row;
        }
        // The cancellation applied to one request only, so this paint runs to its end with both
        // displays.
        Paint();
        EXPECT_FALSE(state.needsUpdate);
        EXPECT_EQ(displays.size(), 2u);
    });
}

} // namespace
} // namespace preview_testing
