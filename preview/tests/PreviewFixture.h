// The preview in-process against the host core: a stand-in dialog window holding the preview
// control and the zoom controls, a host session whose module calls run the test's steps, the
// displays the host received, and what the engine makes of an area on its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <windows.h>

#include "host/core/DisplayCapture.h"
#include "host/core/tests/RecordedSession.h"
#include "pixels/PreviewGeometry.h"
#include "preview/tests/NoisyImage.h"

namespace preview_testing {

using veltane::host::CapturedDisplay;
using veltane::host::Image8;
using veltane::host::RecordedSession;
using veltane::host::RunSetup;

// The preview area of the stand-in dialog: the control less its frame.
constexpr int16_t areaWidth = 200;
constexpr int16_t areaHeight = 150;

using preview_testing_images::NoisyImage;

// The colour of one pixel of a window's client area as painted.
COLORREF PixelAt(HWND window, int32_t x, int32_t y);

// The engine's result for `area` of `image` taken as an area of its own, colour planes and
// any layer planes alike, with the module's working parameters.
Image8 EngineOnArea(const Image8& image, const PreviewRect& area, float radius, float threshold,
                    int16_t quality, int16_t mode);

class PreviewTest : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // A session over the setup, with the record as Prepare leaves it for the dialog.
    void Configure(RunSetup setup);
    // Runs `steps` inside one module call, with the run record current and the stand-in dialog
    // open as the controller leaves it.
    void InModuleCall(const std::function<void()>& steps);

    // Invalidates the preview control and paints it now.
    void Paint();
    // The last display, or a failure when there was none.
    const CapturedDisplay& LastDisplay() const;

    HWND dialog = nullptr;
    HWND control = nullptr;
    HWND zoomText = nullptr;
    HWND zoomOut = nullptr;
    HWND zoomIn = nullptr;
    int32_t cancelCommands = 0; // WM_COMMAND messages the Cancel button received
    std::vector<CapturedDisplay> displays;
    std::function<void()> onDisplay; // runs inside each display call, after the capture
    std::unique_ptr<RecordedSession> session;
    std::unique_ptr<veltane::host::DisplayWatch> displayWatch; // fills `displays`
    bool onTop = false; // foreground and topmost: for tests that read the screen or send input
    float radius = 3.0f;
    float threshold = 25.0f;
    int16_t quality = 5;
    int16_t mode = 0;

protected:
    void OpenWindows();
    void CloseWindows();
};

} // namespace preview_testing
