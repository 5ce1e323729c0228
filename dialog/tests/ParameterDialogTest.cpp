// The parameter dialog driven as a user would: opening values, sliders, popups, OK, Cancel and
// the close box, and the values that reach the run record and the stored block.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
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
using dialogtest::IdleScript;
using dialogtest::ItemText;
using dialogtest::PopupSelection;

// A notification as the slider sends it while it moves or when its change ends.
void PostSliderMove(HWND dialog, int slider, int16_t position, uint16_t code) {
    // Posted rather than sent, so the notification waits in the queue and is handled after the
    // posting step has returned; the tests therefore check its effect one step later. The position
    // travels in the low word and the code in the high word: position 457 with code 5 gives
    // 0x000501C9.
    PostMessageA(dialog, Module().sliderMessage, slider, MAKELPARAM(uint16_t(position), code));
}

// The code of a move still in progress. The tests pair it with SliderChangeEnded, the code on
// which a position is committed.
constexpr uint16_t thumbTrack = 5;

// Compares representations instead of values, so a radius that was rounded on its way through the
// dialog fails even by one bit. Unlike ==, it also tells 0.0f from -0.0f.
bool SameBits(float a, float b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// RunParameterDialog returns after the dialog has closed, so a test queues its steps in the script
// first and checks the stored block afterwards. A test that opens the dialog twice appends the
// second run's steps to the same script.
class ParameterDialog : public dialogtest::DialogHost {
protected:
    IdleScript script;
};

// One stored block and what the dialog must show for it. Slider positions count tenths, so a
// radius of 2.3 stands at 23 and a threshold of 100.0 at 1000. Texts are padded on the left to
// four characters, which is why 3.0 reads " 3.0" while "100.0" simply takes five.
struct OpeningCase {
    const char* name;
    // Filled in the order radius, threshold, quality, mode. Quality is a stored value and not a
    // popup index: 5, 15 and 40 select Low, Medium and High.
    ParamBlock stored;
    const char* radiusText;
    const char* thresholdText;
    int16_t radiusPosition;
    int16_t thresholdPosition;
    const char* quality;
    const char* mode;
};

class OpeningValues : public ParameterDialog, public testing::WithParamInterface<OpeningCase> {};

// The preview's state as the dialog's initialisation leaves it: read when WM_INITDIALOG returns,
// before the dialog is shown. By its first idle moment the preview may already have painted.
class PreviewStateAtInit {
public:
    // The object is published in active before the hook goes in, because the callback finds it
    // there. The hook covers the calling thread alone, so the dialog has to run on the thread that
    // constructs this object.
    PreviewStateAtInit() {
        active = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &Hook, nullptr, GetCurrentThreadId());
        EXPECT_NE(hook_, nullptr);
    }
    // The hook is removed before active is cleared. Since active holds a single pointer, two of
    // these objects must not be alive at the same time.
    ~PreviewStateAtInit() {
        UnhookWindowsHookEx(hook_);
        active = nullptr;
    }
    // A copy would unhook the same handle a second time and clear active under the object still in
    // use.
    PreviewStateAtInit(const PreviewStateAtInit&) = delete;
    PreviewStateAtInit& operator=(const PreviewStateAtInit&) = delete;

    bool Seen() const { return seen_; }
    const PreviewState& State() const { return state_; }

private:
    // A WH_CALLWNDPROCRET hook runs after a window procedure has returned from a sent message.
    // WM_INITDIALOG is sent, so here the initialisation has finished, yet nothing later has
    // touched the preview's state.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const auto* returned = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        // The seen_ test keeps the first snapshot: a further WM_INITDIALOG on this thread would
        // otherwise overwrite it.
        if (code == HC_ACTION && active != nullptr && !active->seen_ &&
            returned->message == WM_INITDIALOG) {
            active->state_ = previewState;
            active->seen_ = true;
        }
        // Passed on in every case, so other hooks on the thread still see the message. The first
        // argument is ignored by the system, hence the null.
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // A hook procedure gets no pointer of the caller's, so this static is its way back to the
    // object.
    static inline PreviewStateAtInit* active = nullptr;
    HHOOK hook_ = nullptr;
    bool seen_ = false;
    // A copy, not a reference: previewState goes on changing once the dialog is shown, and the
    // test reads this after the dialog has closed.
    PreviewState state_{};
};

TEST_P(OpeningValues, AreTheStoredOnes) {
    const OpeningCase& c = GetParam();
    Store(c.stored);
    // Must exist before RunParameterDialog is called, or the dialog's initialisation would pass
    // unseen.
    const PreviewStateAtInit atInit;
    script
        .Then([&](const Idle& idle) {
            EXPECT_EQ(GetWindow(idle.dialog, GW_OWNER), mainWindow);
            EXPECT_EQ(Module().dialog.activeDialog, idle.dialog);
            EXPECT_EQ(ItemText(idle.dialog, radiusFieldItem), c.radiusText);
            EXPECT_EQ(ItemText(idle.dialog, thresholdFieldItem), c.thresholdText);
            EXPECT_EQ(dialogState.radiusPosition, c.radiusPosition);
            EXPECT_EQ(dialogState.thresholdPosition, c.thresholdPosition);
            EXPECT_EQ(PopupSelection(idle.dialog, qualityPopupItem), c.quality);
            EXPECT_EQ(PopupSelection(idle.dialog, modePopupItem), c.mode);
            EXPECT_EQ(SendDlgItemMessageA(idle.dialog, qualityPopupItem, CB_GETCOUNT, 0, 0), 3);
            EXPECT_EQ(SendDlgItemMessageA(idle.dialog, modePopupItem, CB_GETCOUNT, 0, 0), 3);
            EXPECT_EQ(ItemText(idle.dialog, cancelItem), "Cancel");
        })
        .Then([](const Idle& idle) { Click(GetDlgItem(idle.dialog, okItem)); });

    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
    // The dialog opened with the preview area inside the control's frame, ready to be set up.
    ASSERT_TRUE(atInit.Seen());
    EXPECT_EQ(atInit.State().previewWidth, 200);
    EXPECT_EQ(atInit.State().previewHeight, 150);
    EXPECT_EQ(atInit.State().viewPixelWidth, 200);
    EXPECT_TRUE(atInit.State().setupPending);
    EXPECT_TRUE(atInit.State().setupOk);
    EXPECT_TRUE(atInit.State().needsUpdate);
}

INSTANTIATE_TEST_SUITE_P(
    Stored, OpeningValues,
    testing::Values(
        OpeningCase{"Defaults", {3.0f, 25.0f, 5, 0}, " 3.0", "25.0", 30, 250, "Low", "Normal"},
        OpeningCase{"HighestThresholdMediumEdgeOnly",
                    {2.3f, 100.0f, 15, 1},
                    " 2.3",
                    "100.0",
                    23,
                    1000,
                    "Medium",
                    "Edge Only"},
        OpeningCase{"LowestValuesHighOverlayEdge",
                    {0.1f, 0.1f, 40, 2},
                    " 0.1",
                    " 0.1",
                    1,
                    1,
                    "High",
                    "Overlay Edge"}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// Only the Threshold is edited. 2.3 has no exact float, so a radius rebuilt by arithmetic from its
// text or its slider position could differ in the last bit; the stored one has to be the float the
// dialog opened with.
TEST_F(ParameterDialog, OkStoresAnUnchangedRadiusBitForBit) {
    Store({2.3f, 25.0f, 5, 0});
    script
        .Then([](const Idle& idle) {
            dialogtest::FocusItem(idle.dialog, thresholdFieldItem);
            // Cleared first so that "40" is the whole text; typed beside the opening "25.0" it
            // would give another number.
            dialogtest::ClearField(GetDlgItem(idle.dialog, thresholdFieldItem));
            dialogtest::TypeText(GetDlgItem(idle.dialog, thresholdFieldItem), "40");
        })
        .Then([](const Idle& idle) { Click(GetDlgItem(idle.dialog, okItem)); });

    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(SameBits(Block().radius, 2.3f));
    EXPECT_EQ(Block().threshold, 40.0f);
    EXPECT_TRUE(script.Finished());
}

TEST_F(ParameterDialog, ASliderDragShowsItsValueAndCommitsOnlyWhenItEnds) {
    HWND dialog = nullptr;
    int32_t displays = 0;
    script
        .Then([&](const Idle& idle) {
            dialog = idle.dialog;
            // Forces the pending paint now, so that its display calls are part of the baseline
            // read next. Left pending, it could raise the count during the drag and pass for a
            // recomputation.
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem)); // the first paint's update
            displays = dialogtest::DialogHostDisplayCalls();
            // Three moves are queued in one step; the next step sees the last of them, 457, shown
            // as 45.7.
            for (const int16_t position : {100, 300, 457}) {
                PostSliderMove(idle.dialog, radiusSliderItem, position, thumbTrack);
            }
        })
        .Then([&](const Idle& idle) {
            EXPECT_EQ(ItemText(idle.dialog, radiusFieldItem), "45.7");
            EXPECT_EQ(globals.radius, 3.0f) << "nothing committed during the drag";
            // Still 30, the opening 3.0 in tenths: the position on record follows committed
            // values, not the moving thumb.
            EXPECT_EQ(dialogState.radiusPosition, 30);
            EXPECT_EQ(dialogtest::DialogHostDisplayCalls(), displays)
                << "no recomputation during the drag";
            // The same position as the last move, so what changes from here on is due to the end
            // code alone.
            PostSliderMove(idle.dialog, radiusSliderItem, 457, SliderChangeEnded);
        })
        .Then([&](const Idle& idle) {
            EXPECT_EQ(globals.radius, 45.7f);
            EXPECT_EQ(dialogState.radiusPosition, 457);
            // The number of display calls per recomputation is left open; the test asks for at
            // least one.
            EXPECT_GT(dialogtest::DialogHostDisplayCalls() - displays, 0)
                << "a recomputation when the drag ends";
            EXPECT_EQ(GetFocus(), GetDlgItem(idle.dialog, radiusFieldItem));
            // Both start from values other than the expected 0 and 4, so a message that wrote
            // nothing back would fail the checks.
            DWORD start = 9;
            DWORD end = 0;
            SendDlgItemMessageA(idle.dialog, radiusFieldItem, EM_GETSEL,
                                reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, 4u) << "the whole text is selected";
            // The Threshold slider reaches its own field only.
            PostSliderMove(idle.dialog, thresholdSliderItem, 1000, SliderChangeEnded);
        })
        .Then([](const Idle& idle) {
            EXPECT_EQ(ItemText(idle.dialog, thresholdFieldItem), "100.0");
            EXPECT_EQ(ItemText(idle.dialog, radiusFieldItem), "45.7");
            Click(GetDlgItem(idle.dialog, okItem));
        });

    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_EQ(Block().radius, 45.7f);
    EXPECT_EQ(Block().threshold, 100.0f);
    EXPECT_TRUE(script.Finished());
}

// Follows a choice through two places: globals takes it as soon as the popup changes, while the
// stored block keeps the opening value until OK. Each VK_DOWN moves a popup one entry on, so two
// presses lead from Low to High and from Normal to Overlay Edge.
TEST_F(ParameterDialog, PopupSelectionsChangeQualityAndModeAtOnce) {
    int32_t displays = 0;
    script
        .Then([&](const Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem)); // the first paint's update
            displays = dialogtest::DialogHostDisplayCalls();
            dialogtest::FocusItem(idle.dialog, qualityPopupItem);
            dialogtest::PressKey(GetDlgItem(idle.dialog, qualityPopupItem), VK_DOWN);
        })
        .Then([&](const Idle& idle) {
            EXPECT_EQ(globals.quality, smoothQualityMedium);
            EXPECT_EQ(dialogState.qualityIndex, 1);
            EXPECT_GT(dialogtest::DialogHostDisplayCalls(), displays) << "the preview recomputed";
            // Block() is the stored copy, so it still holds the opening quality although globals
            // has moved on.
            EXPECT_EQ(Block().quality, smoothQualityLow) << "stored only by OK";
            dialogtest::FocusItem(idle.dialog, modePopupItem);
            dialogtest::PressKey(GetDlgItem(idle.dialog, modePopupItem), VK_DOWN);
        })
        .Then([&](const Idle& idle) {
            EXPECT_EQ(globals.mode, smoothModeEdgeOnly);
            EXPECT_EQ(PopupSelection(idle.dialog, modePopupItem), "Edge Only");
            dialogtest::PressKey(GetDlgItem(idle.dialog, modePopupItem), VK_DOWN);
            // The mode popup had the focus last; this press names the quality popup directly and
            // takes it from Medium to High.
            dialogtest::PressKey(GetDlgItem(idle.dialog, qualityPopupItem), VK_DOWN);
        })
        .Then([&](const Idle& idle) {
            EXPECT_EQ(globals.mode, smoothModeOverlayEdge);
            EXPECT_EQ(globals.quality, smoothQualityHigh);
            Click(GetDlgItem(idle.dialog, okItem));
        });

    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_EQ(Block().quality, smoothQualityHigh);
    EXPECT_EQ(Block().mode, smoothModeOverlayEdge);
    EXPECT_TRUE(script.Finished());
}

// One way of leaving the dialog without OK. The member is a plain function pointer, so the lambdas
// given for it cannot capture anything.
struct CancelCase {
    const char* name;
    void (*leave)(HWND dialog);
};

class Cancelling : public ParameterDialog, public testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelling, LeavesTheStoredValuesAndTheNextOpeningShowsThem) {
    script
        .Then([](const Idle& idle) {
            PostSliderMove(idle.dialog, radiusSliderItem, 457, SliderChangeEnded);
            dialogtest::FocusItem(idle.dialog, modePopupItem);
            dialogtest::PressKey(GetDlgItem(idle.dialog, modePopupItem), VK_DOWN);
        })
        .Then([&](const Idle& idle) {
            // Shows that both edits had reached the run record. Without this, an unchanged block
            // after cancelling would prove nothing.
            ASSERT_EQ(globals.radius, 45.7f);
            ASSERT_EQ(globals.mode, smoothModeEdgeOnly);
            GetParam().leave(idle.dialog);
        });

    EXPECT_EQ(RunParameterDialog(), userCancelledError);
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_EQ(Block().mode, smoothModeNormal);
    EXPECT_TRUE(script.Finished());

    // The second opening changes nothing before it leaves, so the values seen there come from the
    // stored block and not from the edits of the first run.
    script
        .Then([&](const Idle& idle) {
            EXPECT_EQ(ItemText(idle.dialog, radiusFieldItem), " 3.0");
            EXPECT_EQ(PopupSelection(idle.dialog, modePopupItem), "Normal");
            EXPECT_EQ(globals.radius, 3.0f);
        })
        .Then([](const Idle& idle) { GetParam().leave(idle.dialog); });
    EXPECT_EQ(RunParameterDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Cancelling,
    testing::Values(
        CancelCase{"CancelButton", [](HWND dialog) { Click(GetDlgItem(dialog, cancelItem)); }},
        CancelCase{"CloseBox",
                   [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        CancelCase{"EscapeKey",
                   [](HWND dialog) {
                       // GetFocus returns null when no window of this thread has the focus; the
                       // key then goes to the dialog itself.
                       dialogtest::PressKey(GetFocus() ? GetFocus() : dialog, VK_ESCAPE);
                   }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// Two runs in one process, each having to clean up after itself. A run adds two property calls,
// value 1 and then value 0: run 0 fills entries 0 and 1, run 1 entries 2 and 3.
TEST_F(ParameterDialog, EndsWithNoClassRegisteredSoTheNextRunRegistersAgain) {
    for (int run = 0; run < 2; ++run) {
        script.Then([](const Idle& idle) { Click(GetDlgItem(idle.dialog, okItem)); });
        EXPECT_EQ(RunParameterDialog(), noError);
        EXPECT_FALSE(dialogtest::DialogHostPreviewClassRegistered());
        EXPECT_EQ(Module().dialog.messageHook, nullptr);
        // Fatal, because the next two lines index the list and need both of this run's entries to
        // be there.
        ASSERT_EQ(propertyCalls.size(), size_t(2 * (run + 1)));
        EXPECT_EQ(propertyCalls[2 * run].value, 1);
        EXPECT_EQ(propertyCalls[2 * run + 1].value, 0);
    }
    EXPECT_TRUE(script.Finished());
}

// What one dialog leaves in its session (Cancel still reading "Reset" because Alt was held as it
// closed, a press aimed at a button) never reaches the next: its Cancel cancels.
TEST_F(ParameterDialog, StartsWithASessionOfItsOwn) {
    // Leftovers are planted by hand. mainWindow serves as a valid window that is not the zoom
    // text, so the later comparison shows the field was set anew.
    Module().dialog.resetMode = true;
    Module().dialog.aimedAtButton = true;
    Module().dialog.zoomTextControl = mainWindow;
    script.Then([](const Idle& idle) {
        EXPECT_FALSE(Module().dialog.resetMode);
        EXPECT_FALSE(Module().dialog.aimedAtButton);
        EXPECT_EQ(Module().dialog.zoomTextControl, GetDlgItem(idle.dialog, zoomLevelTextItem));
        Click(GetDlgItem(idle.dialog, cancelItem));
    });
    // This result comes from the Cancel press, so the button cancelled and did not act as a reset.
    EXPECT_EQ(RunParameterDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
}

} // namespace
