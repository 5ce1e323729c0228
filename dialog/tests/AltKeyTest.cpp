// The Alt key under real input: Cancel reads "Reset" while it is held and then restores the
// opening values; messages for the dialog itself and the warning box's loop leave the label.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/DialogRunner.h"
#include "dialog/MessageHook.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "state/ModuleState.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"
#include "ui/DialogValues.h"

namespace {

using dialogtest::Click;
using dialogtest::Idle;
using dialogtest::ItemText;
using dialogtest::PopupSelection;
using dialogtest::SendKey;

// The constructor queues the first step, so each test's own steps follow it. That step brings the
// dialog to the foreground, where real keyboard input arrives, and keeps its handle so that a test
// can tell it from the warning box.
class AltKey : public dialogtest::DialogHost {
protected:
    AltKey() {
        script.Then([this](const Idle& idle) {
            dialog = idle.dialog;
            SetForegroundWindow(dialog);
        });
    }
    ~AltKey() override {
        // The high bit means that the key is down now. Real key state outlives the fixture, so a
        // test that ends with Alt held would otherwise pass it on to the next one.
        if ((GetAsyncKeyState(VK_MENU) & 0x8000) != 0) {
            SendKey(VK_MENU, true);
        }
    }

    // Alt up, then out of the menu mode that a lone Alt press enters.
    void ReleaseAlt() {
        // With true as its second argument SendKey releases the key, with false it presses it.
        script.Then([](const Idle&) { SendKey(VK_MENU, true); });
        script.LeaveMenuMode();
    }

    HWND dialog = nullptr;
    dialogtest::IdleScript script;
};

// Changes all four values away from the opening ones that DialogHost stores, holds Alt, clicks the
// button and expects the opening values back with the dialog still open. A second click, after Alt
// is up, cancels for real.
TEST_F(AltKey, TurnsCancelIntoResetWhichRestoresTheOpeningValues) {
    int32_t displays = 0;
    script.Then([](const Idle& idle) {
        // The low word is the slider position in tenths, so 457 becomes the radius 45.7 checked
        // below; the high word says that the drag has ended.
        SendMessageA(idle.dialog, Module().sliderMessage, radiusSliderItem,
                     MAKELPARAM(457, SliderChangeEnded));
        dialogtest::FocusItem(idle.dialog, thresholdFieldItem);
        dialogtest::ClearField(GetDlgItem(idle.dialog, thresholdFieldItem));
        dialogtest::TypeText(GetDlgItem(idle.dialog, thresholdFieldItem), "60");
        dialogtest::FocusItem(idle.dialog, qualityPopupItem);
        dialogtest::PressKey(GetDlgItem(idle.dialog, qualityPopupItem), VK_DOWN);
    });
    // A step of its own, so that the first popup has handled its key before the focus moves to the
    // second.
    script.Then([](const Idle& idle) {
        dialogtest::FocusItem(idle.dialog, modePopupItem);
        dialogtest::PressKey(GetDlgItem(idle.dialog, modePopupItem), VK_DOWN);
    });
    script.Then([&](const Idle& idle) {
        // A failed ASSERT returns from this lambda only: Alt is then not pressed, but the dialog
        // and the later steps go on.
        ASSERT_EQ(globals.radius, 45.7f);
        ASSERT_EQ(globals.threshold, 60.0f);
        ASSERT_EQ(globals.quality, smoothQualityMedium);
        ASSERT_EQ(globals.mode, smoothModeEdgeOnly);
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Cancel");
        SendKey(VK_MENU, false); // reaches the popup that has the focus
    });
    script.Then([&](const Idle& idle) {
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Reset");
        EXPECT_TRUE(Module().dialog.resetMode);
        // Painting that is still due from the edits is forced out before the count is taken. Any
        // increase seen in the next step therefore comes from the reset.
        UpdateWindow(GetDlgItem(idle.dialog, previewControlItem)); // pending updates done
        displays = dialogtest::DialogHostDisplayCalls();
        Click(GetDlgItem(idle.dialog, cancelItem));
    });
    script.Then([&](const Idle& idle) {
        // Still open, with the opening values in all four controls.
        EXPECT_EQ(ItemText(idle.dialog, radiusFieldItem), " 3.0");
        EXPECT_EQ(ItemText(idle.dialog, thresholdFieldItem), "25.0");
        EXPECT_EQ(PopupSelection(idle.dialog, qualityPopupItem), "Low");
        EXPECT_EQ(PopupSelection(idle.dialog, modePopupItem), "Normal");
        // Positions are in tenths as well: 3.0 gives 30 and 25.0 gives 250.
        EXPECT_EQ(dialogState.radiusPosition, 30);
        EXPECT_EQ(dialogState.thresholdPosition, 250);
        EXPECT_EQ(globals.radius, 3.0f);
        EXPECT_EQ(globals.quality, smoothQualityLow);
        UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
        EXPECT_GT(dialogtest::DialogHostDisplayCalls(), displays)
            << "the preview recomputes the opening values";
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Reset") << "until Alt is released";
    });
    ReleaseAlt();
    script.Then([](const Idle& idle) {
        // Releasing Alt does not bring the old label back by itself. WM_NULL does nothing in the
        // control; it just gives the module a message at which to look at the key again.
        PostMessageA(GetDlgItem(idle.dialog, okItem), WM_NULL, 0, 0); // any message for a control
    });
    script.Then([](const Idle& idle) {
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Cancel");
        EXPECT_FALSE(Module().dialog.resetMode);
        Click(GetDlgItem(idle.dialog, cancelItem));
    });

    EXPECT_EQ(RunParameterDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
    // The edits reached the working values in globals, where the radius was 45.7 for a while; the
    // stored block must still hold the opening value.
    EXPECT_EQ(Block().radius, 3.0f);
}

TEST_F(AltKey, TheCloseBoxCancelsWhileTheButtonReadsReset) {
    script.Then([](const Idle& idle) {
        dialogtest::FocusItem(idle.dialog, radiusFieldItem);
        SendKey(VK_MENU, false);
    });
    script.Then([](const Idle& idle) {
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Reset");
        // The close command does not pass through the button, so it cancels even in reset mode.
        // Alt is still down at this point and is released by the fixture's destructor.
        PostMessageA(idle.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(RunParameterDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
}

TEST_F(AltKey, MessagesForTheDialogItselfLeaveTheLabel) {
    script.Then([](const Idle&) {
        // With no focus window, Windows sends key messages to the active window, here the dialog.
        // The Alt press is then not a message for a control.
        SetFocus(nullptr); // keys now go to the dialog window itself
    });
    script.Then([](const Idle&) { SendKey(VK_MENU, false); });
    script.Then([](const Idle& idle) {
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Cancel");
        EXPECT_FALSE(Module().dialog.resetMode);
        // Alt is still held, so the first message for a control is enough to change the label.
        PostMessageA(GetDlgItem(idle.dialog, radiusFieldItem), WM_NULL, 0, 0);
    });
    script.Then([](const Idle& idle) {
        EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Reset") << "a message for a control";
    });
    ReleaseAlt();
    script.Then([](const Idle& idle) { Click(GetDlgItem(idle.dialog, okItem)); });
    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
}

// The text "abc" is not a number, so leaving the field brings up the warning box. The box runs its
// own message loop, and until it closes the steps receive the box as idle.dialog.
TEST_F(AltKey, TheWarningBoxsLoopLeavesTheLabel) {
    script.Then([](const Idle& idle) {
        dialogtest::FocusItem(idle.dialog, radiusFieldItem);
        dialogtest::ClearField(GetDlgItem(idle.dialog, radiusFieldItem));
        dialogtest::TypeText(GetDlgItem(idle.dialog, radiusFieldItem), "abc");
        dialogtest::TabAway(idle.dialog);
    });
    // Lives outside the steps because several of them compare with it.
    HWND box = nullptr;
    script.Then([&](const Idle& idle) {
        ASSERT_NE(idle.dialog, dialog) << "the warning box";
        box = idle.dialog;
        // Covers both kinds of message in the box's loop, one for a control and one for the box.
        // Neither may touch the label of the dialog behind it.
        SendKey(VK_MENU, false);          // reaches the box's button
        PostMessageA(box, WM_NULL, 0, 0); // and one for the box, whose owner is the dialog
    });
    script.Then([&](const Idle& idle) {
        ASSERT_EQ(idle.dialog, box);
        EXPECT_EQ(ItemText(dialog, cancelItem), "Cancel");
        EXPECT_FALSE(Module().dialog.resetMode);
        // Alt goes up and the menu mode is left before the box is closed, so the dialog returns to
        // its own loop with the key released.
        SendKey(VK_MENU, true);
    });
    script.LeaveMenuMode();
    script.Then([&](const Idle& idle) {
        ASSERT_EQ(idle.dialog, box);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    });
    // The box is gone by now, so idle.dialog is the parameter dialog again and OK ends it.
    script.Then([](const Idle& idle) { Click(GetDlgItem(idle.dialog, okItem)); });
    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
}

} // namespace
