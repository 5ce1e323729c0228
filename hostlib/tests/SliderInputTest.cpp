// The slider under real input (SendInput): a mouse drag and key presses, each reported to the
// dialog with the registered message and ended with SliderChangeEnded. Input is desktop-wide,
// so these tests hold the desktop input lock.
#include <windows.h>

#include <gtest/gtest.h>

#include "contract/UtilityLibrary.h"
#include "hostlib/tests/DialogFixture.h"

namespace {

using dialogtest::Module;
using dialogtest::PumpUntil;

// Feeds mouse and key events into the system's input queue and checks what the dialog recorded
// from the slider. SendMouse and SendKey only queue events; the slider acts on them while
// PumpUntil handles messages, and Ended tells it when to stop. The fixture must first bring the
// dialog to the foreground and give the slider its range of 1 to 1000 and its start at 300,
// because input goes to whichever window is active. A button event carries no position and acts
// where the last move left the pointer.
void SendMouse(DWORD flags, POINT at = {}) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if ((flags & MOUSEEVENTF_MOVE) != 0) {
        // Absolute coordinates run from 0 to 65535 over the primary screen.
        input.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE;
        // The last pixel maps to 65535, hence the minus one: on a screen 1920 wide, x = 1919 gives
        // 65535 and x = 960 gives 32785 after rounding.
        input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
        input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    SendInput(1, &input, sizeof(input));
}

void SendKey(WORD key, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

class SliderInput : public dialogtest::ModuleDialogTest {
protected:
    void SetUp() override {
        ModuleDialogTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // before the dialog is built.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(dialogtest::CreateRecordingDialog(16500, dialog()), nullptr);
        CentreDialog(dialog().window);
        ShowWindow(dialog().window, SW_SHOW);
        SetForegroundWindow(dialog().window);
        slider_ = GetDlgItem(dialog().window, 1002);
        ASSERT_NE(slider_, nullptr);
        SetSliderRange(slider_, 1, 1000);
        SetSliderPos(slider_, 300, 1);
        // Activation can take effect later or be refused, and keys sent before it would reach
        // another window.
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog().window; }));
    }

    // Looks at the newest report only, so a test that waits more than once must clear the list in
    // between.
    bool Ended() {
        return !dialog().sliderEvents.empty() &&
               dialog().sliderEvents.back().code == SliderChangeEnded;
    }

    HWND slider_ = nullptr;
};

TEST_F(SliderInput, DragReportsEveryMoveThenTheEnd) {
    RECT rect{};
    GetWindowRect(slider_, &rect);
    const int y = (rect.top + rect.bottom) / 2;
    SendMouse(MOUSEEVENTF_MOVE, {rect.left + 20, y});
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    // Moves go right in steps of 40 pixels and stop at least 30 short of the edge, so each one
    // still has room to raise the position.
    for (int x = rect.left + 40; x <= rect.right - 30; x += 40) {
        SendMouse(MOUSEEVENTF_MOVE, {x, y});
    }
    SendMouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(PumpUntil([&] { return Ended(); }));

    const auto& events = dialog().sliderEvents;
    // At least a press, a move and the end; this also keeps the index size() - 2 below in range.
    ASSERT_GE(events.size(), 3u);
    for (size_t index = 0; index + 1 < events.size(); ++index) {
        EXPECT_EQ(events[index].item, 1002);
        EXPECT_NE(events[index].code, SliderChangeEnded) << index;
        if (index > 0) {
            EXPECT_GT(events[index].position, events[index - 1].position) << index;
        }
    }
    // The end reports where the last move left the thumb, far to the right of the start.
    EXPECT_EQ(events.back().item, 1002);
    EXPECT_EQ(events.back().position, events[events.size() - 2].position);
    EXPECT_GT(events.back().position, 700);
    // The slider stood at 300, so a first report under 150 shows that pressing near the left end
    // brings the thumb to the pointer.
    EXPECT_LT(events.front().position, 150);
}

TEST_F(SliderInput, KeysMoveTheFocusedSliderAndEndOnRelease) {
    SetFocus(slider_);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == slider_; }));
    // The presses build on one another from the starting 300, so their order matters: 301, 302,
    // back to 301, then the two ends of the range.
    const struct {
        WORD key;
        int expected;
    } presses[] = {{VK_RIGHT, 301}, {VK_RIGHT, 302}, {VK_LEFT, 301}, {VK_END, 1000}, {VK_HOME, 1}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.key);
        // Otherwise the end of the previous press would satisfy Ended at once, before the new keys
        // were handled.
        dialog().sliderEvents.clear();
        SendKey(press.key, false);
        SendKey(press.key, true);
        ASSERT_TRUE(PumpUntil([&] { return Ended(); }));
        ASSERT_EQ(dialog().sliderEvents.size(), 2u);
        EXPECT_EQ(dialog().sliderEvents[0].position, press.expected);
        EXPECT_NE(dialog().sliderEvents[0].code, SliderChangeEnded);
        EXPECT_EQ(dialog().sliderEvents[1].position, press.expected);
        EXPECT_EQ(dialog().sliderEvents[1].item, 1002);
    }
}

} // namespace
