// The preview on the screen, with the foreground and the mouse: what the screen shows after the
// host painted, and a drag with the hand that shows the source while it moves and the filtered
// view after. These tests hold the input lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "contract/HostRecord.h"
#include "pixels/PreviewGeometry.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"

namespace preview_testing {
namespace {

class PreviewOnScreen : public PreviewTest {
public:
    void SetUp() override {
        PreviewTest::SetUp();
        onTop = true;
    }

    void ConfigureNoisy(int32_t width, int32_t height) {
        RunSetup setup;
        setup.source = NoisyImage(width, height, 3, 23);
        Configure(std::move(setup));
    }
};

TEST_F(PreviewOnScreen, TheScreenShowsWhatTheDisplayCallbackPainted) {
    ConfigureNoisy(300, 200);
    InModuleCall([&] {
        UpdateWindow(dialog);
        const CapturedDisplay& shown = LastDisplay();
        RECT rect;
        GetWindowRect(control, &rect);
        // Copy the control's place on the screen into a bitmap and read it back.
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, areaWidth + 2, areaHeight + 2);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ASSERT_TRUE(BitBlt(memory, 0, 0, areaWidth + 2, areaHeight + 2, screen, rect.left, rect.top,
                           SRCCOPY));
        int32_t wrong = 0;
        for (int32_t y = 0; y < shown.colour.height; y += 3) {
            for (int32_t x = 0; x < shown.colour.width; x += 3) {
                const COLORREF expected = RGB(shown.colour.At(x, y, 0), shown.colour.At(x, y, 1),
                                              shown.colour.At(x, y, 2));
                wrong += GetPixel(memory, shown.destColumn + x, shown.destRow + y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0)) << "the frame";
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    });
}

// What one display showed, noted while it was made.
struct Shown {
    bool panning;
    PreviewRect view;
};

void SendButton(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

TEST_F(PreviewOnScreen, ADragShowsTheSourceWhileMovingAndTheFilteredViewAfter) {
    ConfigureNoisy(600, 400);
    std::vector<Shown> shown;
    HANDLE displayed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<size_t> count{0};
    onDisplay = [&] {
        shown.push_back({previewState.panning, previewState.viewRect});
        count = shown.size();
        SetEvent(displayed);
    };
    InModuleCall([&] {
        PreviewState& state = previewState;
        ASSERT_FALSE(state.needsUpdate);
        const PreviewRect start = state.viewRect;
        EXPECT_EQ(start, (PreviewRect{125, 200, 275, 400}));
        const size_t before = shown.size();
        session->Log().Clear();
        RECT rect;
        GetWindowRect(control, &rect);
        const POINT press{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        const DWORD testThread = GetCurrentThreadId();

        // The hand: press, move left and up, let go; each step waits for the display it causes.
        // Other tests' windows come and go on the same desktop while this one runs, so the press
        // is made only once the point is over the control, and each wait is bounded well inside
        // the test's time limit: a lost step fails the test with what it saw instead of hanging.
        std::string lost;
        std::thread hand([&] {
            const auto waitFor = [&](size_t displays, DWORD milliseconds) {
                const DWORD started = GetTickCount();
                while (count < displays) {
                    const DWORD spent = GetTickCount() - started;
                    if (spent >= milliseconds ||
                        WaitForSingleObject(displayed, milliseconds - spent) == WAIT_TIMEOUT) {
                        return count >= displays;
                    }
                }
                return true;
            };
            const auto pointOverControl = [&] {
                for (int tries = 0; tries < 40; ++tries) {
                    if (WindowFromPoint(press) == control) {
                        return true;
                    }
                    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                    Sleep(50);
                }
                return false;
            };
            bool pressed = false;
            for (int tries = 0; tries < 2 && !pressed; ++tries) {
                if (!pointOverControl()) {
                    lost = "another window stayed over the control";
                    break;
                }
                SetCursorPos(press.x, press.y);
                SendButton(MOUSEEVENTF_LEFTDOWN);
                pressed = waitFor(before + 1, 5000);
                if (!pressed && count == before) {
                    SendButton(MOUSEEVENTF_LEFTUP);
                }
            }
            if (!pressed && lost.empty()) {
                lost = "the press showed nothing";
            }
            if (pressed) {
                bool moved = false;
                for (int tries = 0; tries < 2 && !moved; ++tries) {
                    SetCursorPos(press.x - 30, press.y - 20);
                    moved = waitFor(before + 2, 5000);
                }
                if (!moved) {
                    lost = "the move showed nothing";
                }
            }
            SendButton(MOUSEEVENTF_LEFTUP);
            if (lost.empty() && !waitFor(before + 4, 15000)) {
                lost = "the release was followed by " + std::to_string(count - before - 2) +
                       " of 2 displays";
            }
            PostThreadMessageA(testThread, WM_QUIT, 0, 0);
        });
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        hand.join();

        ASSERT_EQ(lost, "");
        ASSERT_EQ(shown.size(), before + 4) << "press, move, then the update after the release";
        EXPECT_TRUE(shown[before].panning);
        EXPECT_EQ(shown[before].view, start) << "the press shows the source where it was";
        EXPECT_TRUE(shown[before + 1].panning);
        // The image follows the hand: the view moves right and down over the image.
        const PreviewRect moved{start.top + 20, start.left + 30, start.bottom + 20,
                                start.right + 30};
        EXPECT_EQ(shown[before + 1].view, moved);
        EXPECT_FALSE(shown[before + 3].panning);
        EXPECT_EQ(state.viewRect, moved);
        EXPECT_FALSE(state.needsUpdate);
        EXPECT_EQ(GetCapture(), nullptr);

        // While moving only the source was asked for; the filter request came after the release.
        const auto requests = session->Log().AdvanceStateRequests();
        ASSERT_EQ(requests.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(requests[i].destRect.bottom, requests[i].destRect.top) << i;
        }
        EXPECT_NE(requests[3].destRect.bottom, requests[3].destRect.top);

        // The display during the move is the unfiltered source; the last one the filtered view.
        const Image8& source = session->Source();
        const CapturedDisplay& during = displays[before + 1];
        int32_t unlike = 0;
        for (int32_t y = 0; y < during.colour.height; ++y) {
            for (int32_t x = 0; x < during.colour.width; ++x) {
                unlike += during.colour.At(x, y, 1) != source.At(moved.left + x, moved.top + y, 1);
            }
        }
        EXPECT_EQ(unlike, 0);
        const Image8 engine =
            EngineOnArea(source, moved, currentGlobals->radius, currentGlobals->threshold,
                         currentGlobals->quality, currentGlobals->mode);
        EXPECT_EQ(displays.back().colour.pixels, engine.pixels);
    });
    CloseHandle(displayed);
}

} // namespace
} // namespace preview_testing
