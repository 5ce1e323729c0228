// The about box through the about selector: its texts, its owner, the ways it closes, and the
// about call's result whatever happens.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contract/EntryPoint.h"
#include "contract/Vocabulary.h"
#include "dialog/ActivationContext.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleState.h"
#include "ui/DialogPainting.h"

namespace {

using dialogtest::Idle;

// The texts a person sees in the box, in the order of its items.
std::vector<std::string> StaticTexts(HWND box) {
    std::vector<std::string> texts;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // IsWindowVisible also asks for visible parents, so the list stays empty while the box
        // itself is not shown.
        if (IsWindowVisible(child)) {
            texts.push_back(dialogtest::WindowText(child));
        }
    }
    return texts;
}

// Takes the place of CreateActCtxA. Access denied counts as a real failure, not as a system
// without contexts, so the module gives up the call it wanted to make inside the context.
HANDLE WINAPI RefuseContext(const ACTCTXA*) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
}

// A system whose activation context cannot be made.
FARPROC RefusingLookup(const char* name) {
    // Creation alone is replaced; other names still resolve to the real kernel32 functions.
    if (strcmp(name, "CreateActCtxA") == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RefuseContext));
    }
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), name);
}

// Shares windowInfo with the DialogHost base, so the box finds mainWindow as its owner through the
// about record.
class AboutBox : public dialogtest::DialogHost {
protected:
    AboutBox() { aboutRecord.windowInfo = &windowInfo; }
    ~AboutBox() override {
        // This body runs before the base destructor, so the block is released before
        // PluginTestReset.
        if (dataSlot != 0) {
            DisposePtr(reinterpret_cast<void*>(dataSlot));
        }
    }

    int16_t CallAbout() {
        // Starts at a value that is not a success, so a call that leaves the result unwritten
        // fails the comparison.
        int16_t result = 12345;
        ENTRYPOINT(SelectorAbout, &aboutRecord, &dataSlot, &result);
        return result;
    }

    HostAboutRecord aboutRecord{};
    intptr_t dataSlot = 0;
    dialogtest::IdleScript script;
};

// The member close is a plain function pointer, so the lambdas in the table below cannot capture
// anything.
struct ClosingCase {
    const char* name;
    void (*close)(HWND box);
};

class ClosingTheAboutBox : public AboutBox, public testing::WithParamInterface<ClosingCase> {};

// CallAbout does not return until the box is closed, so the checks on the open box sit in the
// script step, which also closes it; the checks after the call see what is left.
TEST_P(ClosingTheAboutBox, ShowsItsTextsAndTheCallSucceeds) {
    HBRUSH madeBrush = nullptr;
    script.Then([&](const Idle& idle) {
        EXPECT_EQ(GetWindow(idle.dialog, GW_OWNER), mainWindow);
        EXPECT_EQ(dialogtest::WindowText(idle.dialog), "About Veltane");
        EXPECT_EQ(StaticTexts(idle.dialog),
                  (std::vector<std::string>{"Veltane", "Version 8.0", "A plug-in filter for ",
                                            "edge preserved smoothing."}));
        EXPECT_NE(Module().dialog.backgroundBrush, nullptr) << "made on every system";
        // Copied out because the session's own field is null once the box is gone. GetObjectType
        // then answers 0 for a handle that no longer names an object.
        madeBrush = Module().dialog.backgroundBrush;
        GetParam().close(idle.dialog);
    });
    EXPECT_EQ(CallAbout(), noError);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(Module().dialog.backgroundBrush, nullptr) << "deleted with the box";
    EXPECT_EQ(GetObjectType(madeBrush), 0u) << "deleted with the box";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTheAboutBox,
    testing::Values(ClosingCase{"Click",
                                [](HWND box) {
                                    // Posted, not sent, so the step has returned before the box
                                    // handles the click.
                                    PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON,
                                                 MAKELPARAM(10, 10));
                                }},
                    ClosingCase{"Enter",
                                [](HWND box) {
                                    // The key goes to the control with the focus, or to the box
                                    // itself when no window of this thread has it.
                                    dialogtest::PressKey(GetFocus() ? GetFocus() : box, VK_RETURN);
                                }},
                    ClosingCase{"Escape",
                                [](HWND box) {
                                    dialogtest::PressKey(GetFocus() ? GetFocus() : box, VK_ESCAPE);
                                }}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return info.param.name; });

TEST_F(AboutBox, TheCallSucceedsWhenNoBoxCanBeShown) {
    // The switch is turned back before the second half, so there the refused context is the sole
    // reason that no box appears.
    PluginTestFailExpressDialog(1);
    EXPECT_EQ(CallAbout(), noError);
    PluginTestFailExpressDialog(0);

    // The window system refuses the box: the module's context cannot be activated.
    SetActivationLookup(&RefusingLookup);
    EXPECT_EQ(CallAbout(), noError);
    SetActivationLookup(nullptr);
    EXPECT_TRUE(script.Finished());
}

} // namespace
