/*
 * Creates real dialogs from the module's templates and records what their controls report. The
 * module is loaded once, and the preview class and the slider are registered for it before a test
 * makes its dialog, because creation needs the window classes. The dialog keeps a pointer to the
 * test's record, which must therefore outlive the window. On the way out the window is destroyed
 * before the slider is unregistered.
 */
#include "hostlib/tests/DialogFixture.h"

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginTestControl.h"

namespace dialogtest {

namespace {

LRESULT CALLBACK PlainPreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* state = reinterpret_cast<RecordingDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG has stored the pointer.
    if (state == nullptr) {
        return FALSE;
    }
    // Zero means not registered yet and would otherwise match WM_NULL. The position is the signed
    // low word of lParam and the code the high word: 0x0002FFFB gives -5 and 2.
    if (state->sliderMessage != 0 && message == state->sliderMessage) {
        state->sliderEvents.push_back(
            {LOWORD(wParam), int(int16_t(LOWORD(lParam))), int(HIWORD(lParam))});
        return TRUE;
    }
    if (message == WM_COMMAND) {
        state->commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

HMODULE Module() {
    // A failed load is remembered as null and not tried again.
    static HMODULE module = LoadLibraryA("VELDRAN.KRF");
    return module;
}

PreviewClass::PreviewClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainPreviewProc;
    windowClass.hInstance = Module();
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = L"Preview";
    ok_ = Module() != nullptr && RegisterClassW(&windowClass) != 0;
}

PreviewClass::~PreviewClass() {
    // Unregisters only what this object registered itself.
    if (ok_) {
        UnregisterClassW(L"Preview", Module());
    }
}

HWND CreateRecordingDialog(int32_t layoutId, RecordingDialog& state, HWND owner) {
    const void* dialogTemplate = PIDMWinExpressDialog(Module(), layoutId);
    if (dialogTemplate == nullptr) {
        return nullptr;
    }
    state.window =
        CreateDialogIndirectParamA(Module(), static_cast<LPCDLGTEMPLATEA>(dialogTemplate), owner,
                                   RecordingDialogProc, reinterpret_cast<LPARAM>(&state));
    return state.window;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        MSG message;
        // Empties the queue, because the wait above does not wake for messages that an earlier
        // peek has already seen.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

void ModuleDialogTest::SetUp() {
    PluginTestReset();
    ASSERT_NE(Module(), nullptr);
    ASSERT_TRUE(preview_.ok());
    uint32_t message = 0;
    ASSERT_NE(RegisterSlider(Module(), &message), 0);
    dialog_.sliderMessage = message;
}

void ModuleDialogTest::TearDown() {
    // The test may have destroyed the window itself.
    if (dialog_.window != nullptr && IsWindow(dialog_.window)) {
        DestroyWindow(dialog_.window);
    }
    UnRegisterSlider(Module());
    PluginTestReset();
}

RECT ChildRect(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    // Treats the rectangle as two points, converted from screen coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace dialogtest
