// The module's activation context around the calls that need the manifest's controls, on
// systems with contexts, without them, and with a context that cannot be activated.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "dialog/ActivationContext.h"
#include "dialog/ModalDialog.h"
#include "dialog/PreviewClass.h"
#include "state/ModuleInstance.h"

namespace {

// What the stand-in system does.
struct FakeSystem {
    // The defaults describe a system on which every call succeeds; a test changes just the part
    // that should fail.
    bool hasFunctions = true;
    DWORD createError = 0;   // non-zero: CreateActCtxA fails with it
    DWORD activateError = 0; // non-zero: ActivateActCtx fails with it
    int creates = 0;
    int activations = 0;
    int deactivations = 0;
    ULONG_PTR lastDeactivatedCookie = 0;
};
// The functions below have fixed Windows signatures with no room for a context pointer, so their
// state is global. The fixture resets it for each test.
FakeSystem fake;

// Neither value is used as a real handle or cookie; the tests only compare them with what the
// module passes back.
const HANDLE fakeContext = reinterpret_cast<HANDLE>(0x5150);
constexpr ULONG_PTR fakeCookie = 0x77;

HANDLE WINAPI FakeCreate(const ACTCTXA*) {
    // Counted before the error check, so refused attempts show up in the count too.
    ++fake.creates;
    if (fake.createError != 0) {
        SetLastError(fake.createError);
        return INVALID_HANDLE_VALUE;
    }
    return fakeContext;
}

BOOL WINAPI FakeActivate(HANDLE context, ULONG_PTR* cookie) {
    ++fake.activations;
    EXPECT_EQ(context, fakeContext);
    // On failure the cookie is left unwritten, so the module has nothing it could hand to the
    // deactivation.
    if (fake.activateError != 0) {
        SetLastError(fake.activateError);
        return FALSE;
    }
    *cookie = fakeCookie;
    return TRUE;
}

BOOL WINAPI FakeDeactivate(DWORD, ULONG_PTR cookie) {
    ++fake.deactivations;
    fake.lastDeactivatedCookie = cookie;
    SetLastError(ERROR_INVALID_PARAMETER); // must not leak into the caller's last error
    return TRUE;
}

FARPROC FakeLookup(const char* name) {
    // Without the functions every lookup gives null, as on a Windows version that does not export
    // them.
    if (!fake.hasFunctions) {
        return nullptr;
    }
    if (strcmp(name, "CreateActCtxA") == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeCreate));
    }
    if (strcmp(name, "ActivateActCtx") == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeActivate));
    }
    if (strcmp(name, "DeactivateActCtx") == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeDeactivate));
    }
    return nullptr;
}

// Puts the fake system behind the module's lookup for one test and takes it away afterwards. The
// counters are reset before the lookup is installed, so they start from zero.
class ModuleContext : public testing::Test {
protected:
    ModuleContext() {
        moduleInstance = GetModuleHandleA(nullptr);
        fake = FakeSystem{};
        SetActivationLookup(&FakeLookup);
    }
    ~ModuleContext() override { SetActivationLookup(nullptr); }

    // Enters, records the outcome, leaves.
    bool EnterAndLeave() {
        ActivationScope scope;
        const bool entered = EnterModuleContext(scope);
        // LeaveModuleContext is paired with a successful entry only; after a refused one there is
        // nothing to leave.
        if (entered) {
            LeaveModuleContext(scope);
        }
        return entered;
    }
};

TEST_F(ModuleContext, IsActiveAroundTheCallAndTheCallsErrorSurvivesTheDeactivation) {
    ActivationScope scope;
    ASSERT_TRUE(EnterModuleContext(scope));
    EXPECT_TRUE(scope.active);
    // The fake deactivation sets ERROR_INVALID_PARAMETER, so this code survives only if
    // LeaveModuleContext saves the last error before deactivating and puts it back afterwards.
    SetLastError(ERROR_CLASS_ALREADY_EXISTS); // as the call inside would
    LeaveModuleContext(scope);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(fake.deactivations, 1);
    EXPECT_EQ(fake.lastDeactivatedCookie, fakeCookie);

    // A second entry raises activations from 1 to 2 while creates stays at 1: the context is
    // reused, but activated anew each time.
    ASSERT_TRUE(EnterAndLeave());
    EXPECT_EQ(fake.creates, 1) << "the context is made once";
    EXPECT_EQ(fake.activations, 2);
}

// These rows hold the failures that mean the system has no contexts. Entering then still returns
// true, with scope.active false, so the caller goes ahead without one.
struct NoContextCase {
    const char* name;
    bool hasFunctions;
    DWORD createError;
    DWORD activateError;
};

class SystemWithoutContexts : public ModuleContext,
                              public testing::WithParamInterface<NoContextCase> {};

TEST_P(SystemWithoutContexts, MakesTheCallsPlainlyFromThenOn) {
    fake.hasFunctions = GetParam().hasFunctions;
    fake.createError = GetParam().createError;
    fake.activateError = GetParam().activateError;

    EXPECT_TRUE(EnterAndLeave());
    // A copy of the counters after the first entry, which may still try the functions. With
    // ActivateNotFound, for example, that entry gets as far as one activation; the three entries
    // in the loop must add nothing to either count.
    const FakeSystem afterFirst = fake;
    for (int call = 0; call < 3; ++call) {
        ActivationScope scope;
        ASSERT_TRUE(EnterModuleContext(scope));
        EXPECT_FALSE(scope.active);
        LeaveModuleContext(scope);
    }
    EXPECT_EQ(fake.creates, afterFirst.creates) << "never asked again";
    EXPECT_EQ(fake.activations, afterFirst.activations);
    // No activation succeeded, so a deactivation here would use a cookie that was never given out.
    EXPECT_EQ(fake.deactivations, 0);

    // The class registration goes ahead without a context.
    EXPECT_EQ(RegisterPreviewClass(moduleInstance), 0);
    // The class would otherwise outlive this row and make the registration in the next one fail.
    UnregisterPreviewClass(moduleInstance);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SystemWithoutContexts,
    testing::Values(NoContextCase{"FunctionsMissing", false, 0, 0},
                    NoContextCase{"CreateNotFound", true, ERROR_PROC_NOT_FOUND, 0},
                    NoContextCase{"CreateNotImplemented", true, ERROR_CALL_NOT_IMPLEMENTED, 0},
                    NoContextCase{"ActivateNotImplemented", true, 0, ERROR_CALL_NOT_IMPLEMENTED},
                    NoContextCase{"ActivateNotFound", true, 0, ERROR_PROC_NOT_FOUND}),
    [](const testing::TestParamInfo<NoContextCase>& info) { return info.param.name; });

// Unlike the errors in NoContextCase, these say that contexts exist but this attempt failed.
// Entering returns false, and the failure is not remembered.
struct FailureCase {
    const char* name;
    DWORD createError;
    DWORD activateError;
};

class ContextThatFails : public ModuleContext, public testing::WithParamInterface<FailureCase> {};

TEST_P(ContextThatFails, KeepsTheCallsFromBeingMadeAndTriesAgainNextTime) {
    fake.createError = GetParam().createError;
    fake.activateError = GetParam().activateError;

    EXPECT_EQ(RegisterPreviewClass(moduleInstance), 1) << "as if the class were refused";
    WNDCLASSA found{};
    // Asks the system itself, so a class that was registered but reported as refused would be
    // noticed.
    EXPECT_EQ(GetClassInfoA(moduleInstance, "Preview", &found), FALSE);
    // A popup of 10 by 10 dialog units with no items. It has no dialog procedure either, so the
    // test counts on the call being turned down before a window exists. The result -1 is also what
    // the DialogBox functions give for a failure.
    const DLGTEMPLATE empty{WS_POPUP, 0, 0, 0, 0, 10, 10};
    EXPECT_EQ(RunModalDialog(&empty, nullptr, nullptr), -1);
    EXPECT_EQ(fake.deactivations, 0);

    // Once the system lets the context be activated, the calls are made inside it.
    fake.createError = 0;
    fake.activateError = 0;
    // The lookup was not installed again, so success here shows that the earlier failure was not
    // cached.
    ActivationScope scope;
    ASSERT_TRUE(EnterModuleContext(scope));
    EXPECT_TRUE(scope.active);
    LeaveModuleContext(scope);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContextThatFails,
    testing::Values(FailureCase{"CreateRefused", ERROR_ACCESS_DENIED, 0},
                    FailureCase{"ActivateRefused", 0, ERROR_SXS_KEY_NOT_FOUND}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Runs against the real functions, without the fixture, and therefore sets the module instance and
// the default lookup itself.
TEST(ModuleContextOnTheSystem, IsTheManifestsContext) {
    moduleInstance = GetModuleHandleA(nullptr);
    SetActivationLookup(nullptr);
    HANDLE outside = nullptr;
    // GetCurrentActCtx adds a reference to the handle it returns, and gives null when no context
    // is active. Hence the releases at the end and their null checks.
    ASSERT_TRUE(GetCurrentActCtx(&outside));

    ActivationScope scope;
    ASSERT_TRUE(EnterModuleContext(scope));
    EXPECT_TRUE(scope.active) << "Wine has activation contexts and the module a manifest";
    HANDLE inside = nullptr;
    ASSERT_TRUE(GetCurrentActCtx(&inside));
    EXPECT_NE(inside, outside);
    // The manifest asks for the common controls of version 6.
    ACTCTX_SECTION_KEYED_DATA data{};
    // The size must be filled in before the call. The search looks in the active context, so it
    // has to come before LeaveModuleContext.
    data.cbSize = sizeof(data);
    EXPECT_TRUE(FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         "comctl32.dll", &data));
    LeaveModuleContext(scope);
    if (inside != nullptr) {
        ReleaseActCtx(inside);
    }
    if (outside != nullptr) {
        ReleaseActCtx(outside);
    }
}

} // namespace
