// What the dialog service tests share: the built module as the owner of the layouts, a stand-in
// for the module's preview class, dialogs made from the library's templates, and a message pump
// that waits for a condition instead of for time.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace dialogtest {

// VELDRAN.KRF, loaded once; null when it cannot be loaded.
HMODULE Module();

// Registers (and unregisters) a plain "Preview" class for the module, as its dialog runner does
// with the real one.
class PreviewClass {
public:
    PreviewClass();
    ~PreviewClass();
    PreviewClass(const PreviewClass&) = delete;
    PreviewClass& operator=(const PreviewClass&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A slider notification as the dialog received it.
struct SliderEvent {
    int item;
    int position;
    int code;
};

// A modeless dialog from the library's template of that id; its procedure records the slider
// notifications and the commands.
struct RecordingDialog {
    HWND window = nullptr;
    UINT sliderMessage = 0;
    std::vector<SliderEvent> sliderEvents;
    std::vector<int> commands;
};
HWND CreateRecordingDialog(int32_t layoutId, RecordingDialog& state, HWND owner = nullptr);

// Dispatches messages until `done` holds or `timeoutMs` passed; false on the time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// The dialog services a module's dialog runner sets up: the slider class and a preview class;
// dialog() is destroyed at the end of the test.
class ModuleDialogTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    RecordingDialog& dialog() { return dialog_; }

private:
    PreviewClass preview_;
    RecordingDialog dialog_;
};

// The rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND child);

} // namespace dialogtest
