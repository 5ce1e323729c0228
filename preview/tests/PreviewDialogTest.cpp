// The preview inside the real parameter dialog, with the module's own entry in-process and the
// host core serving it: the dialog opens on the smoothed view, and a value typed into a field
// reaches the next display; the run after it filters the whole image at full resolution. The
// dialog takes the foreground, so this holds the input lock.
#include <gtest/gtest.h>

#include "contract/EntryPoint.h"
#include "dialog/tests/IdleScript.h"
#include "hostlib/PluginTestControl.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace preview_testing {
namespace {

using veltane::host::DisplayCall;

// The engine's result for the filter area in view, laid out as the 100% view shows it.
bool ShowsTheEngine(const CapturedDisplay& shown, const Image8& source, float radius,
                    float threshold) {
    const PreviewState& state = previewState;
    const Image8 engine = EngineOnArea(source, state.filterInView, radius, threshold, 5, 0);
    return shown.colour.pixels == engine.pixels;
}

TEST(PreviewInTheDialog, OpensOnTheSmoothedViewAndFollowsATypedRadius) {
    PluginTestReset();
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    previewState = PreviewStateAtLoad();
    // An image the size of the preview area, filtered whole, so that a display is the engine's
    // result as it stands.
    RunSetup setup;
    setup.source = NoisyImage(areaWidth, areaHeight, 3, 31);
    const Image8 source = setup.source;
    RecordedSession session(&ENTRYPOINT);
    session.Configure(std::move(setup));
    // The host's main window owns the dialog, and its modal loop reports idle to it.
    HWND mainWindow = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 100, 100, 600, 400,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    session.WindowInfo().mainWindow = mainWindow;
    std::vector<CapturedDisplay> displays;
    veltane::host::DisplayWatch watch([&](const DisplayCall& call) -> int16_t {
        displays.push_back(veltane::host::CaptureDisplay(
            *call.pixelMap, *static_cast<const DisplayBounds*>(call.sourceRect), call.destRow,
            call.destColumn));
        return 0;
    });
    session.Attach(watch);

    dialogtest::IdleScript script;
    script
        .Then([&](const dialogtest::Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
            ASSERT_FALSE(displays.empty());
            EXPECT_FALSE(previewState.needsUpdate);
            EXPECT_TRUE(ShowsTheEngine(displays.back(), source, 3.0f, 25.0f))
                << "the dialog opens on the smoothed view with the defaults";
            HWND radius = GetDlgItem(idle.dialog, radiusFieldItem);
            dialogtest::FocusItem(idle.dialog, radiusFieldItem);
            dialogtest::ClearField(radius);
            dialogtest::TypeText(radius, "8.5");
        })
        .Then([&](const dialogtest::Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
            EXPECT_EQ(currentGlobals->radius, 8.5f);
            EXPECT_FALSE(previewState.needsUpdate);
            EXPECT_TRUE(ShowsTheEngine(displays.back(), source, 8.5f, 25.0f))
                << "the next display is the engine's result for the typed value";
            dialogtest::Click(GetDlgItem(idle.dialog, zoomOutItem));
        })
        .Then([&](const dialogtest::Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
            EXPECT_EQ(previewState.reduction, 2);
            const auto requests = session.Log().AdvanceStateRequests();
            ASSERT_GE(requests.size(), 2u);
            EXPECT_EQ(requests[requests.size() - 2].sourceSampleStep, 2 * 65536)
                << "the view fetched at half size";
            dialogtest::Click(GetDlgItem(idle.dialog, okItem));
        });

    EXPECT_EQ(session.RunWithDialog(), 0);
    EXPECT_TRUE(script.Finished());
    // The run after a reduced preview filters at full resolution, with the confirmed value.
    const Image8 whole =
        EngineOnArea(source, PreviewRect{0, 0, areaHeight, areaWidth}, 8.5f, 25.0f, 5, 0);
    EXPECT_EQ(session.Output(), whole);
    EXPECT_EQ(previewState.imageBuffer, nullptr) << "the buffers go with the dialog";
    int32_t pointers = 0;
    int32_t handles = 0;
    PluginTestLiveBlocks(&pointers, &handles);
    EXPECT_EQ(handles, 1) << "only the parameters handle is left";
    DestroyWindow(mainWindow);
    previewState = PreviewStateAtLoad();
    PluginTestReset();
}

} // namespace
} // namespace preview_testing
