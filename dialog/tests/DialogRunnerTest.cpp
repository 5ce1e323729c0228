// The runner's order of set-up and tear-down and its result on each way it can end early.
#include <windows.h>

#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "dialog/DialogRunner.h"
#include "dialog/MessageHook.h"
#include "dialog/ThreeDControls.h"
#include "dialog/tests/DialogHost.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "ui/DialogCursors.h"

namespace {

using dialogtest::DialogHostPreviewClassRegistered;
using dialogtest::PropertyCallSeen;

// Spelled out instead of using moduleVendorCode and dialogWatchKey, so a change to those constants
// fails the tests.
constexpr uint32_t moduleSignature = FourCharCode("KRVN");
constexpr uint32_t watchKey = FourCharCode("wtch");

class DialogRunner : public dialogtest::DialogHost {
protected:
    // Expects exactly two calls, value 1 and then value 0. Both must find the message hook and the
    // preview class in place, so the second call has to come before either is removed.
    void ExpectWatchedAroundTheDialog() {
        ASSERT_EQ(propertyCalls.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const PropertyCallSeen& call = propertyCalls[i];
            EXPECT_EQ(call.signature, moduleSignature);
            EXPECT_EQ(call.key, watchKey);
            EXPECT_EQ(call.index, 0);
            EXPECT_EQ(call.value, i == 0 ? 1 : 0);
            EXPECT_EQ(call.extra, nullptr);
            EXPECT_TRUE(call.hookInstalled) << "the hook brackets the property";
            EXPECT_TRUE(call.previewClassRegistered);
        }
    }

    // Holds after every run that got past its own class registration, whether or not a dialog was
    // shown.
    void ExpectAllTakenDown() {
        EXPECT_EQ(Module().dialog.messageHook, nullptr);
        EXPECT_EQ(Module().dialog.activeDialog, nullptr);
        EXPECT_FALSE(DialogHostPreviewClassRegistered());
        EXPECT_EQ(GetModuleHandleA("CTL3D32.DLL"), nullptr);
    }
};

TEST_F(DialogRunner, WithoutATemplateSetsAndResetsTheWatchAndSucceeds) {
    PluginTestFailExpressDialog(1);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "the next run registers again");
        // Each run is counted from an empty log. A preview class left over from the first run
        // would make the second one fail.
        propertyCalls.clear();
        EXPECT_EQ(RunParameterDialog(), 0);
        ExpectWatchedAroundTheDialog();
        EXPECT_NE(Module().sliderMessage, 0u) << "the slider class was registered";
        EXPECT_EQ(Module().dialogOwner, mainWindow);
        EXPECT_NE(Module().arrowCursor, nullptr);
        EXPECT_NE(Module().handCursor, nullptr) << "the module's HAND cursor";
        ExpectAllTakenDown();
    }
}

TEST_F(DialogRunner, ARefusedPreviewClassStopsBeforeTheSlider) {
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = moduleInstance;
    taken.lpszClassName = "Preview";
    // Takes the same name for the same instance first, so the runner's own registration clashes
    // with it.
    ASSERT_NE(RegisterClassA(&taken), 0);
    // A leftover value that the runner must clear. It has to read 0 afterwards even though the run
    // stops at the preview class, before the slider could supply a new one.
    Module().sliderMessage = 12345;

    EXPECT_EQ(RunParameterDialog(), previewClassRefusedError);

    EXPECT_EQ(Module().sliderMessage, 0u) << "RegisterSlider never ran";
    EXPECT_TRUE(propertyCalls.empty());
    EXPECT_EQ(Module().dialog.messageHook, nullptr);
    EXPECT_TRUE(DialogHostPreviewClassRegistered()) << "a class the runner did not register stays";
    // The runner leaves this class alone, so the test removes it; otherwise later tests could not
    // register theirs.
    UnregisterClassA("Preview", moduleInstance);
}

// One step further than the test above: here the preview class is already registered and must be
// taken back. The empty log shows that the watch property is not set until both classes exist.
TEST_F(DialogRunner, ARefusedSliderClassShowsNothingAndUnregistersThePreview) {
    PluginTestFailSliderRegistration(1);
    EXPECT_EQ(RunParameterDialog(), dialogNotShownError);
    EXPECT_TRUE(propertyCalls.empty());
    ExpectAllTakenDown();
}

TEST_F(DialogRunner, AHostWithoutAPropertySetterGetsNoCalls) {
    PluginTestFailExpressDialog(1);
    // Tries both gaps in turn, a suite without a setter and then a record without a suite. Neither
    // changes the runner's result.
    propertySuite.setProperty = nullptr;
    EXPECT_EQ(RunParameterDialog(), 0);
    record.propertySuite = nullptr;
    EXPECT_EQ(RunParameterDialog(), 0);
    EXPECT_TRUE(propertyCalls.empty());
    ExpectAllTakenDown();
}

TEST_F(DialogRunner, LoadsTheThreeDControlsOnlyBeforeVersionFour) {
    PluginTestFailExpressDialog(1);
    ASSERT_NE(isVersion4OrLater, 0) << "Wine reports Windows 7 to this program";
    // With the flag as the load entry set it, the library must be absent at the moment the watch
    // property is set.
    EXPECT_EQ(RunParameterDialog(), 0);
    ASSERT_EQ(propertyCalls.size(), 2u);
    EXPECT_FALSE(propertyCalls[0].threeDControlsLoaded);

    // Version 3: Wine's own CTL3D32.DLL is there with all its entries.
    isVersion4OrLater = 0;
    // The log still holds the first run's two calls, and the checks below read entry 0 of the new
    // run.
    propertyCalls.clear();
    EXPECT_EQ(RunParameterDialog(), 0);
    // Put back before the ASSERT, which would leave the test at once if it failed.
    isVersion4OrLater = 1;
    ASSERT_EQ(propertyCalls.size(), 2u);
    EXPECT_TRUE(propertyCalls[0].threeDControlsLoaded);
    ExpectAllTakenDown();
    EXPECT_EQ(Module().dialog.ctl3dSubclassDlgEx, nullptr) << "forgotten with the library";
}

// Run on its own with the library switched off (WINEDLLOVERRIDES=ctl3d32=d).
TEST_F(DialogRunner, DISABLED_RunsWithoutAMissingThreeDControlsLibrary) {
    // Checks the condition this test depends on: with the library present, the run would prove
    // nothing about its absence.
    ASSERT_EQ(LoadLibraryA("CTL3D32.DLL"), nullptr) << "the library must be switched off";
    PluginTestFailExpressDialog(1);
    isVersion4OrLater = 0;
    EXPECT_EQ(RunParameterDialog(), 0);
    isVersion4OrLater = 1;
    // The watch, the hook and the preview class are expected exactly as in a run that has the
    // library.
    ExpectWatchedAroundTheDialog();
    EXPECT_FALSE(propertyCalls[0].threeDControlsLoaded);
    ExpectAllTakenDown();
}

} // namespace
