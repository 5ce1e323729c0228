// Installing the Alt key hook: once per thread, and a hook the system refuses is reported as
// such, with no handle kept.
#include <windows.h>

#include <gtest/gtest.h>

#include "dialog/MessageHook.h"
#include "state/ModuleInstance.h"
#include "state/ModuleState.h"

namespace {

class MessageHookInstall : public testing::Test {
protected:
    void SetUp() override { moduleInstance = GetModuleHandleA(nullptr); }
    void TearDown() override {
        RemoveMessageHook();
        moduleInstance = GetModuleHandleA(nullptr);
    }
};

TEST_F(MessageHookInstall, InstallsOnceForTheThread) {
    EXPECT_EQ(InstallMessageHook(), 1);
    EXPECT_NE(Module().dialog.messageHook, nullptr);
    const HHOOK installed = Module().dialog.messageHook;
    EXPECT_EQ(InstallMessageHook(), 0) << "a second install leaves the first in place";
    EXPECT_EQ(Module().dialog.messageHook, installed);
    RemoveMessageHook();
    EXPECT_EQ(Module().dialog.messageHook, nullptr);
}

// An instance that names no loaded module: the system refuses a hook in it.
TEST_F(MessageHookInstall, AHookTheSystemRefusesIsReportedAndNotKept) {
    moduleInstance = reinterpret_cast<HINSTANCE>(0x7ff00000);
    EXPECT_EQ(InstallMessageHook(), -1);
    EXPECT_EQ(Module().dialog.messageHook, nullptr);
    moduleInstance = GetModuleHandleA(nullptr);
    EXPECT_EQ(InstallMessageHook(), 1) << "the next install is not blocked by the refused one";
}

} // namespace
