// Typed values in the Radius and Threshold fields: what takes effect while typing, what leaving
// the field or pressing OK corrects, and the warning box that explains the correction.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "contract/Vocabulary.h"
#include "dialog/DialogRunner.h"
#include "dialog/FieldValidation.h"
#include "dialog/MessageHook.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "ui/DialogItems.h"
#include "ui/DialogValues.h"

namespace {

using dialogtest::Idle;
using dialogtest::ItemText;

const std::string rangeLine = "A number between 0.1 and 100.0 is required.\n";
const std::string closestBox = rangeLine + "Closest value inserted.";
const std::string lastGoodBox = rangeLine + "Last good value inserted.";

struct Box {
    std::string text;
    std::string title;
};

class FieldEntry : public dialogtest::DialogHost {
protected:
    FieldEntry() {
        script.Then([this](const Idle& idle) { dialog = idle.dialog; });
    }

    // Gives the field the focus, empties it and types the text, character by character.
    void TypeInto(int field, const std::string& text) {
        InDialog([=](HWND dialog) {
            dialogtest::FocusItem(dialog, field);
            dialogtest::ClearField(GetDlgItem(dialog, field));
            dialogtest::TypeText(GetDlgItem(dialog, field), text);
        });
    }

    // A step in the dialog's own loop, when no warning box is up.
    void InDialog(std::function<void(HWND)> step) {
        script.Then([this, step](const Idle& idle) {
            ASSERT_EQ(idle.dialog, dialog)
                << "an unexpected warning box: " << dialogtest::MessageBoxText(idle.dialog);
            step(idle.dialog);
        });
    }

    // The loop is a warning box: note its texts and close it.
    void CloseWarning() {
        script.Then([this](const Idle& idle) {
            ASSERT_NE(idle.dialog, dialog) << "a warning box was expected";
            boxes.push_back(
                {dialogtest::MessageBoxText(idle.dialog), dialogtest::WindowText(idle.dialog)});
            PostMessageA(idle.dialog, WM_COMMAND, IDOK, 0);
        });
    }

    void PressOk() {
        InDialog([](HWND dialog) { dialogtest::Click(GetDlgItem(dialog, okItem)); });
    }

    void RunExpecting(int32_t result) {
        EXPECT_EQ(RunParameterDialog(), result);
        EXPECT_TRUE(script.Finished());
    }

    void ExpectBoxes(const std::vector<std::string>& texts) {
        ASSERT_EQ(boxes.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(boxes[i].text, texts[i]) << "box " << i;
            EXPECT_EQ(boxes[i].title, "Veltane");
        }
    }

    HWND dialog = nullptr;
    std::vector<Box> boxes;
    dialogtest::IdleScript script;
};

struct EntryCase {
    const char* name;
    int field;
    const char* typed;
    const char* shownAfterLeaving;
    float valueAfterLeaving;
    const std::string* box; // null: none
};

class LeavingAField : public FieldEntry, public testing::WithParamInterface<EntryCase> {};

TEST_P(LeavingAField, CorrectsTheEntryAndExplains) {
    const EntryCase& c = GetParam();
    TypeInto(c.field, c.typed);
    InDialog([](HWND dialog) { dialogtest::TabAway(dialog); });
    if (c.box != nullptr) {
        CloseWarning();
    }
    InDialog([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, c.field), c.shownAfterLeaving);
        const float value = c.field == radiusFieldItem ? globals.radius : globals.threshold;
        EXPECT_EQ(value, c.valueAfterLeaving);
        const int16_t position =
            c.field == radiusFieldItem ? dialogState.radiusPosition : dialogState.thresholdPosition;
        EXPECT_EQ(position, PositionOfValue(c.valueAfterLeaving)) << "the slider's position";
    });
    PressOk();
    RunExpecting(noError);
    if (c.box != nullptr) {
        ExpectBoxes({*c.box});
    } else {
        ExpectBoxes({});
    }
    EXPECT_EQ(c.field == radiusFieldItem ? Block().radius : Block().threshold, c.valueAfterLeaving);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LeavingAField,
    testing::Values(
        EntryCase{"Zero", radiusFieldItem, "0", " 0.1", 0.1f, &closestBox},
        EntryCase{"Negative", radiusFieldItem, "-3", " 0.1", 0.1f, &closestBox},
        EntryCase{"AboveTheLargest", thresholdFieldItem, "500", "100.0", 100.0f, &closestBox},
        EntryCase{"TooLargeForSinglePrecision", thresholdFieldItem, "1e39", "100.0", 100.0f,
                  &closestBox},
        EntryCase{"Letters", radiusFieldItem, "abc", " 3.0", 3.0f, &lastGoodBox},
        EntryCase{"NotANumber", radiusFieldItem, "nan", " 3.0", 3.0f, &lastGoodBox},
        // "4" takes effect as it is typed; the blank and the comma then make it no number.
        EntryCase{"BlankAfterANumber", radiusFieldItem, "4 ", " 4.0", 4.0f, &lastGoodBox},
        EntryCase{"CommaAsDecimalSeparator", radiusFieldItem, "4,5", " 4.0", 4.0f, &lastGoodBox},
        EntryCase{"LeadingBlank", radiusFieldItem, " 5", " 5", 5.0f, nullptr},
        EntryCase{"TrailingDecimalPoint", radiusFieldItem, "5.", "5.", 5.0f, nullptr},
        EntryCase{"Exponent", radiusFieldItem, "1e1", "1e1", 10.0f, nullptr},
        // The C library reads these as numbers; they are not of the fields' form.
        EntryCase{"Hexadecimal", thresholdFieldItem, "0x10", "25.0", 25.0f, &lastGoodBox},
        EntryCase{"Infinity", radiusFieldItem, "inf", " 3.0", 3.0f, &lastGoodBox},
        EntryCase{"HugeNumber", thresholdFieldItem, "1e400", "100.0", 100.0f, &closestBox},
        // The whole text counts, however long: the "2" took effect as it was typed.
        EntryCase{"LettersPastThe31stCharacter", thresholdFieldItem,
                  "2.00000000000000000000000000000000000000zz", " 2.0", 2.0f, &lastGoodBox},
        EntryCase{"ManyLeadingBlanks", radiusFieldItem, "                                   5",
                  "                                   5", 5.0f, nullptr},
        EntryCase{"OneDecimal", radiusFieldItem, "0.7", "0.7", 0.7f, nullptr},
        EntryCase{"TwoDecimalsKeepTheirText", thresholdFieldItem, "2.35", "2.35", 2.3f, nullptr}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

TEST_F(FieldEntry, ValidDigitsTakeEffectAsTheyAreTyped) {
    InDialog([](HWND dialog) {
        dialogtest::FocusItem(dialog, radiusFieldItem);
        dialogtest::ClearField(GetDlgItem(dialog, radiusFieldItem));
    });
    InDialog([&](HWND dialog) {
        EXPECT_EQ(globals.radius, 3.0f) << "an empty field changes nothing while typing";
        dialogtest::TypeText(GetDlgItem(dialog, radiusFieldItem), "1");
    });
    InDialog([&](HWND dialog) {
        EXPECT_EQ(globals.radius, 1.0f);
        dialogtest::TypeText(GetDlgItem(dialog, radiusFieldItem), "5");
    });
    InDialog([&](HWND dialog) {
        EXPECT_EQ(globals.radius, 15.0f);
        EXPECT_EQ(dialogState.radiusPosition, 150);
        dialogtest::TypeText(GetDlgItem(dialog, radiusFieldItem), "0");
    });
    InDialog([&](HWND dialog) {
        EXPECT_EQ(globals.radius, 15.0f) << "150 is out of range: left alone while typing";
        EXPECT_EQ(ItemText(dialog, radiusFieldItem), "150");
        dialogtest::TabAway(dialog);
    });
    CloseWarning();
    InDialog([&](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, radiusFieldItem), "100.0");
        EXPECT_EQ(dialogState.radiusPosition, 1000);
        EXPECT_EQ(globals.radius, 100.0f);
    });
    PressOk();
    RunExpecting(noError);
    ExpectBoxes({closestBox});
}

TEST_F(FieldEntry, AnEmptyFieldAtOkKeepsTheDialogOpenUntilTheSecondOk) {
    InDialog([](HWND dialog) {
        dialogtest::FocusItem(dialog, radiusFieldItem);
        dialogtest::ClearField(GetDlgItem(dialog, radiusFieldItem));
    });
    // Enter confirms without moving the focus, so only OK's own check sees the field.
    InDialog([](HWND) { dialogtest::PressKey(GetFocus(), VK_RETURN); });
    CloseWarning();
    InDialog([](HWND dialog) { EXPECT_EQ(ItemText(dialog, radiusFieldItem), " 3.0"); });
    InDialog([](HWND) { dialogtest::PressKey(GetFocus(), VK_RETURN); });
    RunExpecting(noError);
    ExpectBoxes({lastGoodBox});
}

TEST_F(FieldEntry, TwoBadFieldsAtOkGiveTwoBoxesRadiusFirst) {
    InDialog([](HWND dialog) {
        // Texts that reached both fields while the focus was elsewhere, so that only OK's own
        // check sees them: Enter on the popup confirms without moving the focus.
        dialogtest::FocusItem(dialog, qualityPopupItem);
        SetDlgItemTextA(dialog, radiusFieldItem, "abc");
        SetDlgItemTextA(dialog, thresholdFieldItem, "500");
        dialogtest::PressKey(GetFocus(), VK_RETURN);
    });
    CloseWarning();
    CloseWarning();
    InDialog([](HWND dialog) {
        EXPECT_EQ(ItemText(dialog, radiusFieldItem), " 3.0");
        EXPECT_EQ(ItemText(dialog, thresholdFieldItem), "100.0");
    });
    PressOk();
    RunExpecting(noError);
    ExpectBoxes({lastGoodBox, closestBox});
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_EQ(Block().threshold, 100.0f);
}

TEST_F(FieldEntry, OkJudgesTheWholeTextOfALongEntry) {
    InDialog([](HWND dialog) {
        // Only OK's own check sees the text: Enter on the popup confirms without moving the focus.
        dialogtest::FocusItem(dialog, qualityPopupItem);
        SetDlgItemTextA(dialog, thresholdFieldItem, "2.00000000000000000000000000000000000000zz");
        dialogtest::PressKey(GetFocus(), VK_RETURN);
    });
    CloseWarning();
    InDialog([](HWND dialog) { EXPECT_EQ(ItemText(dialog, thresholdFieldItem), "25.0"); });
    PressOk();
    RunExpecting(noError);
    ExpectBoxes({lastGoodBox});
    EXPECT_EQ(Block().threshold, 25.0f);
}

// A text longer than the short buffer is read into a block of the utility library, which is
// given back; without one the text cannot be judged and counts as no number.
TEST_F(FieldEntry, ALongTextIsReadWholeIntoABlockThatIsGivenBack) {
    InDialog([](HWND dialog) {
        const std::string longValid = std::string(40, ' ') + "5.5";
        SetDlgItemTextA(dialog, radiusFieldItem, longValid.c_str());
        int32_t pointersBefore = 0;
        PluginTestLiveBlocks(&pointersBefore, nullptr);
        int32_t attemptsBefore = 0;
        PluginTestAllocationCounts(&attemptsBefore, nullptr);
        float value = 0;
        EXPECT_EQ(ParseFieldValue(dialog, radiusFieldItem, 0.1f, 100.0f, value), entryValid);
        EXPECT_EQ(value, 5.5f);
        PluginTestFailNextAllocations(1);
        value = 0;
        EXPECT_EQ(ParseFieldValue(dialog, radiusFieldItem, 0.1f, 100.0f, value), entryInvalid);
        EXPECT_EQ(value, 0.0f) << "no value is written for an entry that is not judged";
        int32_t pointersAfter = 0;
        PluginTestLiveBlocks(&pointersAfter, nullptr);
        EXPECT_EQ(pointersAfter, pointersBefore);
        int32_t attempts = 0;
        PluginTestAllocationCounts(&attempts, nullptr);
        EXPECT_EQ(attempts - attemptsBefore, 2) << "one block for each reading of the long text";
        SetDlgItemTextA(dialog, radiusFieldItem, "3.0");
        dialogtest::Click(GetDlgItem(dialog, cancelItem));
    });
    RunExpecting(userCancelledError);
    ExpectBoxes({});
}

TEST_F(FieldEntry, PressingCancelWithABadFieldShowsNoBox) {
    TypeInto(radiusFieldItem, "abc");
    InDialog([](HWND dialog) { dialogtest::Click(GetDlgItem(dialog, cancelItem)); });
    RunExpecting(userCancelledError);
    ExpectBoxes({});
    EXPECT_TRUE(Module().dialog.aimedAtCancel);
    EXPECT_FALSE(Module().dialog.aimedAtButton) << "set only on Win32s";
    EXPECT_EQ(Block().radius, 3.0f);
}

// On Win32s a click on OK holds back the check of the field it takes the focus from, so OK
// checks both fields itself, Radius first. Elsewhere the field that loses the focus is checked
// at once, and the box it shows swallows the click.
TEST_F(FieldEntry, OnWin32sAClickOnOkChecksBothFieldsItself) {
    for (const int32_t win32s : {1, 0}) {
        SCOPED_TRACE(win32s ? "Win32s" : "other systems");
        isWin32s = win32s;
        boxes.clear();
        TypeInto(thresholdFieldItem, "500");
        InDialog([](HWND dialog) {
            SetDlgItemTextA(dialog, radiusFieldItem, "abc"); // not the field with the focus
            dialogtest::Click(GetDlgItem(dialog, okItem));
        });
        CloseWarning();
        if (win32s) {
            CloseWarning();
        }
        InDialog([&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, thresholdFieldItem), "100.0");
            EXPECT_EQ(ItemText(dialog, radiusFieldItem), win32s ? " 3.0" : "abc");
            // On Win32s it follows the last message for a control (a repaint of OK counts).
            if (!win32s) {
                EXPECT_FALSE(Module().dialog.aimedAtButton) << "set only on Win32s";
            }
            SetDlgItemTextA(dialog, radiusFieldItem, "3.0");
        });
        PressOk();
        RunExpecting(noError);
        if (win32s) {
            ExpectBoxes({lastGoodBox, closestBox});
        } else {
            ExpectBoxes({closestBox});
        }
        script.Then([this](const Idle& idle) { dialog = idle.dialog; });
    }
    isWin32s = 0;
}

} // namespace
