// The dialogs on each row of Windows versions the module tells apart: the button-face
// background of the 9x family, the "-" button's own font from version 4 on.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "contract/Vocabulary.h"
#include "dialog/DialogItems.h"
#include "dialog/DialogPainting.h"
#include "dialog/DialogRunner.h"
#include "dialog/ParamDialog.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "entry/OperatingSystemFlags.h"

namespace {

using dialogtest::Idle;

struct SystemRow {
    const char* name;
    int32_t windows9x;
    int32_t win32s;
    int32_t version4OrLater;
};

class OnEachSystem : public dialogtest::DialogHost, public testing::WithParamInterface<SystemRow> {
protected:
    OnEachSystem() : saved{isWindows9x, isWin32s, isVersion4OrLater} {
        isWindows9x = GetParam().windows9x;
        isWin32s = GetParam().win32s;
        isVersion4OrLater = GetParam().version4OrLater;
    }
    ~OnEachSystem() override {
        isWindows9x = saved.isWindows9x;
        isWin32s = saved.isWin32s;
        isVersion4OrLater = saved.isVersion4OrLater;
    }

    OperatingSystemFlags saved;
    dialogtest::IdleScript script;
};

TEST_P(OnEachSystem, TheDialogPaintsAndFontsAsTheSystemExpects) {
    HFONT madeFont = nullptr;
    script.Then([&](const Idle& idle) {
        HDC dc = GetDC(idle.dialog);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(1, 2, 3));
        const INT_PTR brush =
            ParamDlgProc(idle.dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(GetDlgItem(idle.dialog, zoomLevelTextItem)));
        if (GetParam().windows9x) {
            EXPECT_NE(backgroundBrush, nullptr);
            EXPECT_EQ(brush, reinterpret_cast<INT_PTR>(backgroundBrush));
            EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
            EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
        } else {
            EXPECT_EQ(backgroundBrush, nullptr);
            EXPECT_EQ(brush, 0) << "the system's own colours";
            EXPECT_EQ(GetBkMode(dc), OPAQUE);
            EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
        }
        const INT_PTR erased =
            ParamDlgProc(idle.dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        EXPECT_EQ(erased, GetParam().windows9x ? 1 : 0);
        ReleaseDC(idle.dialog, dc);

        const auto buttonFont = reinterpret_cast<HFONT>(
            SendDlgItemMessageA(idle.dialog, zoomOutItem, WM_GETFONT, 0, 0));
        if (GetParam().version4OrLater) {
            ASSERT_NE(zoomOutFont, nullptr);
            EXPECT_EQ(buttonFont, zoomOutFont);
            LOGFONTA font{};
            GetObjectA(zoomOutFont, sizeof font, &font);
            EXPECT_STREQ(font.lfFaceName, "Tahoma");
            EXPECT_EQ(font.lfHeight, -1);
            EXPECT_EQ(font.lfWidth, 6);
            EXPECT_EQ(font.lfWeight, 1000);
            madeFont = zoomOutFont;
        } else {
            EXPECT_EQ(zoomOutFont, nullptr);
            EXPECT_EQ(buttonFont,
                      reinterpret_cast<HFONT>(SendMessageA(idle.dialog, WM_GETFONT, 0, 0)));
        }
        dialogtest::Click(GetDlgItem(idle.dialog, okItem));
    });
    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(backgroundBrush, nullptr);
    EXPECT_EQ(zoomOutFont, nullptr);
    if (madeFont != nullptr) {
        EXPECT_EQ(GetObjectType(madeFont), 0u) << "deleted with the dialog";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OnEachSystem,
    testing::Values(SystemRow{"NtVersion4OrLater", 0, 0, 1}, SystemRow{"Windows9x", 1, 0, 1},
                    SystemRow{"NtVersion3", 0, 0, 0}, SystemRow{"Win32s", 0, 1, 0}),
    [](const testing::TestParamInfo<SystemRow>& info) { return info.param.name; });

} // namespace
