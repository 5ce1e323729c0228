// Dialogs from the library's templates under the real window system: what they hold, and the
// slider class's registration and calls. Nothing here sends input or changes the foreground
// window; keys go to the slider as sent messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginTestControl.h"
#include "hostlib/tests/DialogFixture.h"

namespace {

using dialogtest::ChildRect;
using dialogtest::CreateRecordingDialog;
using dialogtest::Module;
using dialogtest::RecordingDialog;

// Asks the library for dialog templates by module and layout number, has the fixture build dialogs
// from them, and inspects the child windows with plain Win32 calls. The template tests look only
// at the pointer that comes back, while the DialogServices tests work on a live dialog whose
// slider reports collect in dialog().sliderEvents. Tests without the fixture reset the test
// control themselves, because its failure switches stay on until a reset. The registration tests
// end with the slider class unregistered.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Reads up to 127 characters and the terminator. The buffer starts zeroed, so a window without
// text gives an empty string.
std::string TextOf(HWND window) {
    char text[128] = {};
    GetWindowTextA(window, text, 128);
    return text;
}

using DialogServices = dialogtest::ModuleDialogTest;

TEST(ExpressDialogTemplates, OneTemplatePerModuleAndLayout) {
    PluginTestReset();
    void* first = PIDMWinExpressDialog(Module(), 16500);
    ASSERT_NE(first, nullptr);
    // Asking again yields the very same pointer, so a template is kept per module and layout
    // rather than built anew for each request.
    EXPECT_EQ(PIDMWinExpressDialog(Module(), 16500), first);
    void* about = PIDMWinExpressDialog(Module(), 16000);
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about, first);
    // Windows requires a dialog template in memory to start on a four-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4, 0u);
}

TEST(ExpressDialogTemplates, NullWhenThereIsNoUsableLayout) {
    PluginTestReset();
    HMODULE self = GetModuleHandleW(nullptr);
    // Each row must yield null for its own reason. 16500 + 0x10000 is 82036, whose low 16 bits are
    // 16500 again, so a lookup that cut the id down to a word would find a layout and fail the
    // row.
    const struct {
        const char* what;
        void* module;
        int32_t id;
    } cases[] = {
        {"no module", nullptr, 16500},
        {"no layout of that id", Module(), 12345},
        {"an id beyond 16 bits", Module(), 16500 + 0x10000},
        {"a script cut short", self, 100},
        {"no FD FF marker", self, 101},
        {"an unknown word", self, 103},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PIDMWinExpressDialog(c.module, c.id), nullptr) << c.what;
    }
    // The test program's well-formed layout shows that the failures above are the layouts'.
    EXPECT_NE(PIDMWinExpressDialog(self, 102), nullptr);
}

TEST(ExpressDialogTemplates, SwitchMakesEveryRequestFailUntilReset) {
    PluginTestReset();
    // One failure doesn't use the switch up: requests for two different layouts both fail while it
    // is on.
    PluginTestFailExpressDialog(1);
    EXPECT_EQ(PIDMWinExpressDialog(Module(), 16500), nullptr);
    EXPECT_EQ(PIDMWinExpressDialog(Module(), 16000), nullptr);
    PluginTestReset();
    EXPECT_NE(PIDMWinExpressDialog(Module(), 16500), nullptr);
}

TEST_F(DialogServices, ParameterDialogHoldsEveryItemWithItsClass) {
    ASSERT_NE(CreateRecordingDialog(16500, dialog()), nullptr);
    const std::map<int, std::pair<std::wstring, std::string>> items = {
        {1, {L"Button", "OK"}},
        {2, {L"Button", "Cancel"}},
        {95, {L"Preview", ""}},
        {96, {L"Static", "100%"}},
        {97, {L"Button", "-"}},
        {98, {L"Button", "+"}},
        {1001, {L"Edit", ""}},
        {1002, {L"PluginSlider", ""}},
        {1003, {L"Edit", ""}},
        {1004, {L"PluginSlider", ""}},
        {1005, {L"ComboBox", ""}},
        {1006, {L"ComboBox", ""}},
        {2003, {L"Static", "Radius"}},
        {2004, {L"Static", "Threshold"}},
        {0x6143, {L"Static", "Quality:"}},
        {0x6443, {L"Static", "Mode:"}},
    };
    RECT client{};
    // A client rectangle starts at 0,0, so its right and bottom are the width and height that each
    // item has to stay within.
    GetClientRect(dialog().window, &client);
    for (const auto& [id, expected] : items) {
        SCOPED_TRACE(id);
        HWND item = GetDlgItem(dialog().window, id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(ClassOf(item), expected.first);
        // Edit and ComboBox items are checked for class and place only; their empty texts in the
        // table are never compared.
        if (expected.first != L"Edit" && expected.first != L"ComboBox") {
            EXPECT_EQ(TextOf(item), expected.second);
        }
        const RECT rect = ChildRect(item);
        EXPECT_GE(rect.left, 0);
        EXPECT_GE(rect.top, 0);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
    }
    // The combo box kind sits in the two lowest style bits, where CBS_DROPDOWNLIST is 3. The whole
    // mask must be compared, because CBS_SIMPLE (1) and CBS_DROPDOWN (2) each share a bit with it.
    for (int id : {1005, 1006}) {
        EXPECT_EQ(GetWindowLongW(GetDlgItem(dialog().window, id), GWL_STYLE) & 0x3,
                  CBS_DROPDOWNLIST);
    }
    EXPECT_EQ(TextOf(dialog().window), "Veltane");
    EXPECT_NE(GetWindowLongW(GetDlgItem(dialog().window, 1), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
}

TEST_F(DialogServices, PreviewHasItsFixedSizeAndTheFontIsWines) {
    ASSERT_NE(CreateRecordingDialog(16500, dialog()), nullptr);
    RECT preview{};
    // GetWindowRect takes in the border, so the expected 202 by 152 is the outer size in pixels.
    GetWindowRect(GetDlgItem(dialog().window, 95), &preview);
    EXPECT_EQ(preview.right - preview.left, 202);
    EXPECT_EQ(preview.bottom - preview.top, 152);

    HDC dc = GetDC(dialog().window);
    // A fresh device context doesn't carry the dialog's font, so it is selected first.
    // GetTextFaceW then names the face really chosen for it, which can differ from the name asked
    // for. The previous font goes back before the context is released.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog().window, WM_GETFONT, 0, 0)));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    ReleaseDC(dialog().window, dc);
    // Wine reports the substitute's own name when its font is installed, else a fallback face.
    EXPECT_TRUE(std::wstring(face) == L"MS Shell Dlg" || std::wstring(face) == L"Tahoma") << face;
}

TEST_F(DialogServices, NoTwoVisibleItemsOverlapAtTheRealFont) {
    ASSERT_NE(CreateRecordingDialog(16500, dialog()), nullptr);
    RECT client{};
    GetClientRect(dialog().window, &client);
    std::vector<std::pair<int, RECT>> shown;
    for (HWND child = GetWindow(dialog().window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect = ChildRect(child);
        RECT inside{};
        // The style bit is read because IsWindowVisible would also depend on the parent being
        // visible. Items with the bit set but lying wholly outside the client area are left out,
        // since nothing of them can be seen.
        if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0 &&
            IntersectRect(&inside, &rect, &client)) {
            shown.emplace_back(GetDlgCtrlID(child), rect);
        }
    }
    // This is the number of items in the table of ParameterDialogHoldsEveryItemWithItsClass.
    // Without it, the pair check below would also pass if few or no children were found.
    EXPECT_EQ(shown.size(), 16u);
    for (size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 compares each pair once and no item with itself; 16 items make 120
        // pairs. Rectangles that merely share an edge don't intersect, so touching items pass.
        for (size_t j = i + 1; j < shown.size(); ++j) {
            RECT common{};
            EXPECT_FALSE(IntersectRect(&common, &shown[i].second, &shown[j].second))
                << shown[i].first << " and " << shown[j].first;
        }
    }
}

TEST_F(DialogServices, OffscreenItemsAreOutOfSight) {
    ASSERT_NE(CreateRecordingDialog(16500, dialog()), nullptr);
    int offscreen = 0;
    for (HWND child = GetWindow(dialog().window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        // A template stores an item's id in 16 bits, so an id of -1 reads back as 0xFFFF. Several
        // items can share it, which is why they are found by walking the children and not with
        // GetDlgItem.
        if (GetDlgCtrlID(child) == 0xFFFF && ClassOf(child) == L"Static") {
            const RECT rect = ChildRect(child);
            // Being wholly to the left of the client area or wholly above it is enough; the other
            // coordinate may be anything.
            EXPECT_TRUE(rect.right <= 0 || rect.bottom <= 0);
            ++offscreen;
        }
    }
    EXPECT_EQ(offscreen, 3);
}

TEST_F(DialogServices, AboutBoxHoldsItsTextsAndNoButtons) {
    ASSERT_NE(CreateRecordingDialog(16000, dialog()), nullptr);
    EXPECT_EQ(TextOf(dialog().window), "About Veltane");
    // Without WS_SYSMENU the title bar has no close button either.
    EXPECT_EQ(GetWindowLongW(dialog().window, GWL_STYLE) & WS_SYSMENU, 0);
    std::vector<std::string> texts;
    for (HWND child = GetWindow(dialog().window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static") {
            texts.push_back(TextOf(child));
        } else {
            // The one other class allowed here, so a button among the children fails the test.
            EXPECT_EQ(ClassOf(child), L"PluginPlacement");
        }
    }
    // GetWindow walks the children in z-order, which for dialog items follows the template, so the
    // sequence of the texts is checked along with their wording.
    EXPECT_EQ(texts, (std::vector<std::string>{"Veltane", "Version 8.0", "A plug-in filter for ",
                                               "edge preserved smoothing."}));
}

TEST_F(DialogServices, RangeAndPositionCallsTakeEffect) {
    ASSERT_NE(CreateRecordingDialog(16500, dialog()), nullptr);
    HWND slider = GetDlgItem(dialog().window, 1002);
    ASSERT_NE(slider, nullptr);
    // Arrow keys move by 1 and page keys by 99: 500 becomes 599 or 401. Right, Up and Page Up
    // raise the position. Starts outside 1 to 1000 are clamped before the key counts: 2000 becomes
    // 1000 and Left gives 999, while -5 becomes 1 and Right gives 2.
    const struct {
        int16_t start;
        WPARAM key;
        int expected;
    } cases[] = {
        {500, VK_RIGHT, 501},   {500, VK_UP, 501},    {500, VK_LEFT, 499}, {500, VK_DOWN, 499},
        {500, VK_PRIOR, 599},   {500, VK_NEXT, 401},  {500, VK_HOME, 1},   {500, VK_END, 1000},
        {1000, VK_RIGHT, 1000}, {2000, VK_LEFT, 999}, {-5, VK_RIGHT, 2},   {1, VK_LEFT, 1},
    };
    SetSliderRange(slider, 1, 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " key " << c.key);
        SetSliderPos(slider, c.start, 1);
        // Emptied after the slider is positioned, so that only reports caused by the keys are
        // counted.
        dialog().sliderEvents.clear();
        SendMessageW(slider, WM_KEYDOWN, c.key, 0);
        SendMessageW(slider, WM_KEYUP, c.key, 0);
        // One report for the key going down and one for its release, even where the position can't
        // change, as with Right at 1000. No message loop runs in between, so the reports must
        // arrive before SendMessageW returns.
        ASSERT_EQ(dialog().sliderEvents.size(), 2u);
        for (const auto& event : dialog().sliderEvents) {
            EXPECT_EQ(event.item, 1002);
            EXPECT_EQ(event.position, c.expected);
        }
        EXPECT_NE(dialog().sliderEvents[0].code, SliderChangeEnded);
        EXPECT_EQ(dialog().sliderEvents[1].code, SliderChangeEnded);
    }
    // A range given the wrong way round is the same range; positions beyond it are clamped.
    SetSliderRange(slider, 10, -10);
    // Home goes to the smaller bound, so after the swapped call it must land on -10 and not on 10,
    // the bound given first.
    SetSliderPos(slider, 0, 0);
    dialog().sliderEvents.clear();
    SendMessageW(slider, WM_KEYDOWN, VK_HOME, 0);
    ASSERT_FALSE(dialog().sliderEvents.empty());
    EXPECT_EQ(dialog().sliderEvents[0].position, -10);
}

TEST(SliderRegistration, RegisterUnregisterAndRegisterAgain) {
    PluginTestReset();
    HINSTANCE module = Module();
    ASSERT_NE(module, nullptr);
    // Creating a window fails when its class isn't registered for the module, so this shows the
    // state of the registration. The window is destroyed at once because Windows refuses to
    // unregister a class that still has windows.
    const auto canCreate = [&] {
        HWND slider = CreateWindowW(L"PluginSlider", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                                    module, nullptr);
        if (slider != nullptr) {
            DestroyWindow(slider);
        }
        return slider != nullptr;
    };
    // The second round shows that unregistering leaves nothing behind that would block a new
    // registration.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uint32_t message = 0;
        ASSERT_NE(RegisterSlider(module, &message), 0);
        EXPECT_GE(message, 0xC000u); // a registered window message
        EXPECT_TRUE(canCreate());
        UnRegisterSlider(module);
        EXPECT_FALSE(canCreate());
    }
    // Undoing what was never done is harmless, as after a failed registration.
    UnRegisterSlider(module);
}

TEST(SliderRegistration, FailedRegistrationReturnsZeroAndRegistersNothing) {
    PluginTestReset();
    HINSTANCE module = Module();
    PluginTestFailSliderRegistration(1);
    // A marker below 0xC000 can't be mistaken for a registered message, so finding it unchanged
    // proves that the failed call left the output alone.
    uint32_t message = 77;
    EXPECT_EQ(RegisterSlider(module, &message), 0);
    EXPECT_EQ(message, 77u);
    WNDCLASSW found{};
    EXPECT_FALSE(GetClassInfoW(module, L"PluginSlider", &found));
    UnRegisterSlider(module);
    // The failure switch is lifted first, so the zeros below come from the missing module and the
    // missing output pointer.
    PluginTestReset();
    EXPECT_EQ(RegisterSlider(nullptr, &message), 0);
    EXPECT_EQ(RegisterSlider(module, nullptr), 0);
}

} // namespace
