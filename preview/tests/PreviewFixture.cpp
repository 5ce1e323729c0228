/*
 * Hosts the preview control in real windows while a fake module entry is being called, so that
 * tests drive its painting without the full dialog. SetUp restores the load-time state, Configure
 * then builds the session and hooks its displays, and InModuleCall publishes the run's globals,
 * opens the windows, runs the test's steps and undoes all of it. The preview reads process-wide
 * state (previewState, currentGlobals), so one test runs at a time and TearDown puts that state
 * back. EngineOnArea bypasses the preview and runs the engine directly, which gives tests a
 * reference to compare displays with.
 */
#include "preview/tests/PreviewFixture.h"

#include "contract/HostRecord.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "host/core/tests/FakeModule.h"
#include "hostlib/PluginTestControl.h"
#include "preview/PreviewBuffers.h"
#include "preview/PreviewWindow.h"
#include "state/FilterGlobals.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "ui/BusyLine.h"

namespace preview_testing {

namespace {

using veltane::host::testing_support::FakeBehaviour;
using veltane::host::testing_support::FakeEntry;

constexpr char dialogClass[] = "VeltanePreviewTestDialog";
constexpr char cancelClass[] = "VeltanePreviewTestCancel";
// 16 << 20 is 16,777,216 bytes. The session's record and the reference engine run both get it, so
// they work under the same limit.
constexpr int32_t previewBudget = 16 << 20;

// A window procedure is a plain function with no context of its own, so CancelProc finds the
// running test here. It is null outside SetUp and TearDown.
PreviewTest* activeTest = nullptr;

LRESULT CALLBACK CancelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counts commands sent to the button's own window, not the notifications a button sends to its
    // parent.
    if (message == WM_COMMAND && activeTest != nullptr) {
        ++activeTest->cancelCommands;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClasses() {
    // Window classes last as long as the process, and registering a name twice fails, so later
    // tests skip this.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    WNDCLASSA preview = {};
    preview.style = CS_HREDRAW | CS_VREDRAW;
    preview.lpfnWndProc = PreviewWndProc;
    preview.hInstance = GetModuleHandleA(nullptr);
    preview.lpszClassName = "Preview";
    RegisterClassA(&preview);
    WNDCLASSA dialog = {};
    dialog.lpfnWndProc = DefWindowProcA;
    dialog.hInstance = GetModuleHandleA(nullptr);
    // Windows takes a system colour index plus one in place of a brush handle.
    dialog.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    dialog.lpszClassName = dialogClass;
    RegisterClassA(&dialog);
    WNDCLASSA cancel = {};
    cancel.lpfnWndProc = CancelProc;
    cancel.hInstance = GetModuleHandleA(nullptr);
    cancel.lpszClassName = cancelClass;
    RegisterClassA(&cancel);
}

HWND Child(HWND parent, const char* className, const char* text, int id, int x, int y, int w,
           int h) {
    // For a child window the menu argument carries the control id, which GetDlgItem looks up.
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(intptr_t(id)), GetModuleHandleA(nullptr),
                           nullptr);
}

// Static, so the pointer in currentGlobals stays good throughout a module call. InModuleCall
// refills it each time.
FilterGlobals globals{};

} // namespace

COLORREF PixelAt(HWND window, int32_t x, int32_t y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

Image8 EngineOnArea(const Image8& image, const PreviewRect& area, float radius, float threshold,
                    int16_t quality, int16_t mode) {
    const int32_t width = area.right - area.left;
    const int32_t height = area.bottom - area.top;
    // The area is copied into an image of its own, so the engine meets an edge where the area ends
    // and sees no neighbouring pixels. With area.left 40, column 0 here is image column 40.
    Image8 source(width, height, image.planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < image.planes; ++p) {
                source.At(x, y, p) = image.At(area.left + x, area.top + y, p);
            }
        }
    }
    // The destination starts as the source, so any byte the engine leaves alone compares as
    // unfiltered.
    Image8 result = source;
    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    seam.destLastPlane = int16_t(image.planes - 1);
    seam.bufferBudget = previewBudget;
    seam.sourcePixels = source.pixels.data();
    seam.sourceRowStride = int32_t(source.RowBytes());
    seam.destPixels = result.pixels.data();
    seam.destRowStride = int32_t(result.RowBytes());
    seam.radius = radius;
    seam.threshold = threshold;
    seam.quality = quality;
    seam.mode = mode;
    seam.regionInMemory = true;
    // The height comes before the width in this call.
    EXPECT_EQ(SmoothArea(&seam, height, width), 0);
    return result;
}

void PreviewTest::SetUp() {
    PluginTestReset();
    previewState = PreviewStateAtLoad();
    moduleInstance = GetModuleHandleA(nullptr);
    activeTest = this;
    RegisterClasses();
}

void PreviewTest::TearDown() {
    FakeBehaviour() = nullptr;
    session.reset();
    // The buffers are reached through previewState, so they must be freed before the next line
    // overwrites their pointers.
    ReleasePreviewBuffers();
    previewState = PreviewStateAtLoad();
    activeTest = nullptr;
    currentGlobals = nullptr;
    PluginTestReset();
}

void PreviewTest::Configure(RunSetup setup) {
    session = std::make_unique<RecordedSession>(&FakeEntry);
    session->Configure(std::move(setup));
    session->Record().bufferBudget = previewBudget;
    previewState.previewPlanes = int16_t(session->Record().planeCount);
    displayWatch = std::make_unique<veltane::host::DisplayWatch>(
        [this](const veltane::host::DisplayCall& call) -> int16_t {
            // The pixels are captured during the call and before onDisplay runs, so that callback
            // already finds this display in `displays`.
            displays.push_back(veltane::host::CaptureDisplay(
                *call.pixelMap, *static_cast<const DisplayBounds*>(call.sourceRect), call.destRow,
                call.destColumn));
            if (onDisplay) {
                onDisplay();
            }
            return 0;
        });
    session->Attach(*displayWatch);
}

// The fixture's radius, threshold, quality and mode are read when the call begins, so a test sets
// them beforehand. A failed ASSERT inside `steps` returns from `steps` alone, and the windows are
// still closed.
void PreviewTest::InModuleCall(const std::function<void()>& steps) {
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        globals = FilterGlobals{};
        globals.radius = radius;
        globals.threshold = threshold;
        globals.quality = quality;
        globals.mode = mode;
        globals.hostRecord = record;
        // Must be set before OpenWindows, which ends by painting the preview.
        currentGlobals = &globals;
        OpenWindows();
        steps();
        CloseWindows();
        currentGlobals = nullptr;
        return 0;
    };
    session->Call(4);
    // The behaviour refers to `steps` by reference and must not stay installed after this function
    // returns.
    FakeBehaviour() = nullptr;
}

void PreviewTest::OpenWindows() {
    // Shown without taking the foreground from a test that sends input, unless this test is one
    // that holds the input lock and reads the screen.
    dialog = CreateWindowExA(onTop ? WS_EX_TOPMOST : WS_EX_NOACTIVATE, dialogClass, "Preview test",
                             WS_POPUP, 20, 20, 260, 230, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    Child(dialog, cancelClass, "Cancel", 2, 0, 200, 60, 20);
    control = Child(dialog, "Preview", "", 95, 20, 10, areaWidth + 2, areaHeight + 2);
    zoomText = Child(dialog, "STATIC", "100%", 96, 90, 170, 60, 20);
    zoomOut = Child(dialog, "BUTTON", "-", 97, 60, 170, 20, 20);
    zoomIn = Child(dialog, "BUTTON", "+", 98, 160, 170, 20, 20);
    Module().dialog.zoomTextControl = zoomText;
    ShowWindow(dialog, onTop ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (onTop) {
        SetForegroundWindow(dialog);
    }
    // What the controller does when the dialog opens.
    PreviewState& state = previewState;
    state.previewWidth = state.viewPixelWidth = areaWidth;
    state.previewHeight = state.viewPixelHeight = areaHeight;
    state.setupPending = state.setupOk = state.needsUpdate = true;
    state.panning = false;
    // Paints at once, so the state above has to be ready. The steps of a test start with the
    // preview's first update already attempted.
    UpdateWindow(dialog);
}

void PreviewTest::CloseWindows() {
    ReleasePreviewBuffers();
    DestroyWindow(dialog);
    Module().dialog.zoomTextControl = nullptr;
    dialog = control = zoomText = zoomOut = zoomIn = nullptr;
}

void PreviewTest::Paint() {
    // UpdateWindow sends a paint message only when something is invalid, and sends it directly
    // without waiting for a message loop.
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

const CapturedDisplay& PreviewTest::LastDisplay() const {
    // EXPECT does not leave the function, so a failed check still needs an object that the
    // returned reference can name.
    static const CapturedDisplay none;
    EXPECT_FALSE(displays.empty()) << "nothing was displayed";
    return displays.empty() ? none : displays.back();
}

} // namespace preview_testing
