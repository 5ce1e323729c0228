// The dialog with texts missing from the module file: a popup that cannot be filled ends the
// dialog with -108; a warning box without the filter's name is titled "Warning".
#include <windows.h>

#include <gtest/gtest.h>

#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/ActivationContext.h"
#include "dialog/DialogRunner.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "state/ModuleInstance.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"

namespace {

using dialogtest::Idle;

// Runs the dialogs from another module file that holds the layout.
class ModuleTexts : public dialogtest::DialogHost {
protected:
    // Call it before RunParameterDialog, so that the dialog is looked up in the named file instead
    // of the test program.
    void UseModuleFile(const char* name) {
        library = LoadLibraryA(name);
        ASSERT_NE(library, nullptr) << name;
        moduleInstance = library;
        ResetActivationContext(); // the context is the module file's
    }
    ~ModuleTexts() override {
        // The order matters: the instance goes back to the test program and the activation context
        // is reset before the library is freed, so neither refers to an unloaded module. The
        // handle is null if loading failed or was never asked for.
        moduleInstance = GetModuleHandleA(nullptr);
        ResetActivationContext();
        if (library != nullptr) {
            FreeLibrary(library);
        }
    }

    HMODULE library = nullptr;
    dialogtest::IdleScript script;
};

// No step is queued, so the script fails the test as soon as a dialog's loop becomes idle. That is
// how a dialog that opens in spite of the missing text would show.
TEST_F(ModuleTexts, APopupTextThatCannotBeLoadedEndsTheDialogWithOutOfMemory) {
    UseModuleFile("dialog_layouts_only.dll");
    // Allocated beforehand so that the null pointer after the run proves a release, and not merely
    // that no buffer was ever made.
    previewState.imageBuffer = static_cast<uint8_t*>(AllocPointer(64));
    EXPECT_EQ(RunParameterDialog(), outOfMemoryError);
    EXPECT_EQ(previewState.imageBuffer, nullptr) << "the preview's buffers are released";
    EXPECT_TRUE(script.Finished()) << "the dialog never waited for the user";
    ASSERT_EQ(propertyCalls.size(), 2u) << "the runner takes everything down as usual";
    EXPECT_FALSE(dialogtest::DialogHostPreviewClassRegistered());
}

TEST_F(ModuleTexts, AWarningBoxWithoutTheFiltersNameIsTitledWarning) {
    UseModuleFile("dialog_without_filter_name.dll");
    // The steps capture this by reference. They run inside RunParameterDialog below, while the
    // variable still exists.
    HWND dialog = nullptr;
    script
        .Then([&](const Idle& idle) {
            dialog = idle.dialog;
            dialogtest::FocusItem(idle.dialog, radiusFieldItem);
            dialogtest::ClearField(GetDlgItem(idle.dialog, radiusFieldItem));
            dialogtest::TypeText(GetDlgItem(idle.dialog, radiusFieldItem), "abc");
            // Tab is posted behind the typed letters, so the field holds "abc" when it loses the
            // focus and its check opens the warning box.
            dialogtest::TabAway(idle.dialog);
        })
        .Then([&](const Idle& idle) {
            ASSERT_NE(idle.dialog, dialog) << "the warning box";
            EXPECT_EQ(dialogtest::WindowText(idle.dialog), "Warning");
            EXPECT_EQ(dialogtest::MessageBoxText(idle.dialog),
                      "A number between 0.1 and 100.0 is required.\nLast good value inserted.");
            // Posted, so that the box closes from its own loop after this step has returned.
            PostMessageA(idle.dialog, WM_COMMAND, IDOK, 0);
        })
        .Then([](const Idle& idle) { dialogtest::Click(GetDlgItem(idle.dialog, okItem)); });
    // The third step's OK goes through without another box because the warning has already put the
    // last good value back into the field.
    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
}

} // namespace
