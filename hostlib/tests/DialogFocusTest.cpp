// Dialog behaviour that depends on the foreground window: the focus a dialog opens with, the
// keys its dialog manager turns into commands, and centring with visible owner windows. These
// tests activate windows, so they hold the desktop input lock like the tests that send input.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "contract/UtilityLibrary.h"
#include "hostlib/tests/DialogFixture.h"

namespace {

using dialogtest::CreateRecordingDialog;
using dialogtest::Module;
using dialogtest::RecordingDialog;
using DialogServices = dialogtest::ModuleDialogTest;

// A modal parameter dialog that, once open, notes the focus and posts one key to it.
struct KeyedRun {
    WPARAM key;
    int focusIdAtOpen = 0;
};

INT_PTR CALLBACK KeyedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<KeyedRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        PostMessageW(dialog, WM_APP, 0, 0); // runs once the dialog has set its focus
        return TRUE;
    case WM_APP:
        run->focusIdAtOpen = GetFocus() != nullptr && GetParent(GetFocus()) == dialog
                                 ? GetDlgCtrlID(GetFocus())
                                 : -1;
        PostMessageW(GetFocus(), WM_KEYDOWN, run->key, 0);
        return TRUE;
    case WM_COMMAND:
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

TEST_F(DialogServices, OkHasTheFocusEnterConfirmsEscapeCancels) {
    const void* dialogTemplate = PIDMWinExpressDialog(Module(), 16500);
    ASSERT_NE(dialogTemplate, nullptr);
    for (const auto& [key, command] : {std::pair{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}}) {
        KeyedRun run{WPARAM(key)};
        const INT_PTR result =
            DialogBoxIndirectParamA(Module(), static_cast<LPCDLGTEMPLATEA>(dialogTemplate), nullptr,
                                    KeyedDialogProc, reinterpret_cast<LPARAM>(&run));
        EXPECT_EQ(result, command) << key;
        EXPECT_EQ(run.focusIdAtOpen, IDOK);
    }
}

// A visible top-level window standing in for the host's main window.
HWND OwnerWindow(int x, int y, int width, int height) {
    return CreateWindowExW(0, L"Static", L"owner", WS_POPUP | WS_VISIBLE, x, y, width, height,
                           nullptr, nullptr, nullptr, nullptr);
}

POINT CentreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

TEST_F(DialogServices, CentresOnTheOwnerOrTheWorkArea) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND owner = OwnerWindow(work.left + 300, work.top + 250, 600, 500);
    ASSERT_NE(owner, nullptr);
    for (auto* centre : {+[](HWND w) { return CentreDialog(w); },
                         +[](HWND w) { return CenterWindow(w, CentreOnOwner); }}) {
        RecordingDialog dialog;
        ASSERT_NE(CreateRecordingDialog(16000, dialog, owner), nullptr);
        EXPECT_NE(centre(dialog.window), 0);
        const POINT got = CentreOf(dialog.window);
        const POINT expected = CentreOf(owner);
        EXPECT_LE(std::abs(got.x - expected.x), 1);
        EXPECT_LE(std::abs(got.y - expected.y), 1);
        DestroyWindow(dialog.window);
    }
    // An owner at the screen's edge: the dialog stays wholly inside the work area.
    SetWindowPos(owner, nullptr, work.right - 100, work.bottom - 80, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_NE(CreateRecordingDialog(16500, dialog(), owner), nullptr);
    EXPECT_NE(CentreDialog(dialog().window), 0);
    RECT placed{};
    GetWindowRect(dialog().window, &placed);
    EXPECT_GE(placed.left, work.left);
    EXPECT_GE(placed.top, work.top);
    EXPECT_LE(placed.right, work.right);
    EXPECT_LE(placed.bottom, work.bottom);
    DestroyWindow(dialog().window);
    dialog().window = nullptr;
    DestroyWindow(owner);

    // Without an owner: the middle of the work area.
    ASSERT_NE(CreateRecordingDialog(16000, dialog()), nullptr);
    EXPECT_NE(CenterWindow(dialog().window, CentreOnOwner), 0);
    const POINT got = CentreOf(dialog().window);
    EXPECT_LE(std::abs(got.x - (work.left + work.right) / 2), 1);
    EXPECT_LE(std::abs(got.y - (work.top + work.bottom) / 2), 1);
    EXPECT_EQ(CentreDialog(nullptr), 0);

    // The placement's low bits choose the axes: 0x101 centres across only, 0x102 up and down.
    SetWindowPos(dialog().window, nullptr, work.left + 5, work.top + 7, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_NE(CenterWindow(dialog().window, 0x101), 0);
    RECT across{};
    GetWindowRect(dialog().window, &across);
    EXPECT_LE(std::abs(CentreOf(dialog().window).x - (work.left + work.right) / 2), 1);
    EXPECT_EQ(across.top, work.top + 7);
    SetWindowPos(dialog().window, nullptr, work.left + 5, work.top + 7, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_NE(CenterWindow(dialog().window, 0x102), 0);
    RECT upDown{};
    GetWindowRect(dialog().window, &upDown);
    EXPECT_EQ(upDown.left, work.left + 5);
    EXPECT_LE(std::abs(CentreOf(dialog().window).y - (work.top + work.bottom) / 2), 1);
}

} // namespace
