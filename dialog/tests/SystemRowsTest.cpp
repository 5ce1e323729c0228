// The dialogs on each row of Windows versions the module tells apart: the button-face
// background of the 9x family, the "-" button's own font from version 4 on. Each row runs with
// the module's flags set for it, and once more in a process to which Wine reports that version,
// with the flags the module's load entry computed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/Vocabulary.h"
#include "dialog/DialogRunner.h"
#include "dialog/ParamDialog.h"
#include "dialog/tests/DialogHost.h"
#include "dialog/tests/IdleScript.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "ui/DialogItems.h"
#include "ui/DialogPainting.h"

namespace {

using dialogtest::Idle;

// Its presence marks a process started by the test at the end of this file. The fixture asks only
// whether it is set, not what it holds.
constexpr const char* reportedRowVariable = "VELTANE_VERSION_REPORTED_BY_WINE";

struct SystemRow {
    const char* name;
    int32_t windows9x;
    int32_t win32s;
    int32_t version4OrLater;
};

// Works in two ways. Normally it writes the row's flags over the module's; in a process marked by
// the environment variable it leaves them alone and checks that they already match the row.
class OnEachSystem : public dialogtest::DialogHost, public testing::WithParamInterface<SystemRow> {
protected:
    // The initialiser list copies the flags before the body can overwrite them, so the destructor
    // has the earlier values to put back.
    OnEachSystem() : saved{isWindows9x, isWin32s, isVersion4OrLater} {
        if (std::getenv(reportedRowVariable) != nullptr) {
            // Wine reports the row's version to this process.
            EXPECT_EQ(isWindows9x, GetParam().windows9x);
            EXPECT_EQ(isWin32s, GetParam().win32s);
            EXPECT_EQ(isVersion4OrLater, GetParam().version4OrLater);
            // Leaves the flags as computed at load, so the test body runs on those and not on
            // values set here.
            return;
        }
        isWindows9x = GetParam().windows9x;
        isWin32s = GetParam().win32s;
        isVersion4OrLater = GetParam().version4OrLater;
    }
    // The flags are shared by the whole process, so without this a row's values would carry over
    // into the tests that follow.
    ~OnEachSystem() override {
        isWindows9x = saved.isWindows9x;
        isWin32s = saved.isWin32s;
        isVersion4OrLater = saved.isVersion4OrLater;
    }

    OperatingSystemFlags saved;
    dialogtest::IdleScript script;
};

TEST_P(OnEachSystem, TheDialogPaintsAndFontsAsTheSystemExpects) {
    // Kept outside the step because they are examined after the dialog has gone. They stay null on
    // rows that make no such object.
    HFONT madeFont = nullptr;
    HBRUSH madeBrush = nullptr;
    script.Then([&](const Idle& idle) {
        HDC dc = GetDC(idle.dialog);
        // Gives the context a known state, so that a handler which leaves it alone can be told
        // from one that sets transparent mode and the button-face colour.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(1, 2, 3));
        // The dialog procedure is called directly to see its own return value. For this message
        // that value is the brush itself, and 0 leaves the colours to the system.
        const INT_PTR brush =
            ParamDlgProc(idle.dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(GetDlgItem(idle.dialog, zoomLevelTextItem)));
        if (GetParam().windows9x) {
            EXPECT_NE(Module().dialog.backgroundBrush, nullptr);
            EXPECT_EQ(brush, reinterpret_cast<INT_PTR>(Module().dialog.backgroundBrush));
            madeBrush = Module().dialog.backgroundBrush;
            EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
            EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
        } else {
            EXPECT_EQ(Module().dialog.backgroundBrush, nullptr);
            EXPECT_EQ(brush, 0) << "the system's own colours";
            EXPECT_EQ(GetBkMode(dc), OPAQUE);
            EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
        }
        const INT_PTR erased =
            ParamDlgProc(idle.dialog, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        // 1 says that the procedure has erased the background itself, 0 leaves that to the default
        // handling.
        EXPECT_EQ(erased, GetParam().windows9x ? 1 : 0);
        ReleaseDC(idle.dialog, dc);

        const auto buttonFont = reinterpret_cast<HFONT>(
            SendDlgItemMessageA(idle.dialog, zoomOutItem, WM_GETFONT, 0, 0));
        if (GetParam().version4OrLater) {
            ASSERT_NE(Module().dialog.zoomOutFont, nullptr);
            EXPECT_EQ(buttonFont, Module().dialog.zoomOutFont);
            // GetObjectA gives back the attributes the font was created with, so the face name
            // matches even where the system draws with a substitute.
            LOGFONTA font{};
            GetObjectA(Module().dialog.zoomOutFont, sizeof font, &font);
            EXPECT_STREQ(font.lfFaceName, "Tahoma");
            EXPECT_EQ(font.lfHeight, -1);
            EXPECT_EQ(font.lfWidth, 6);
            EXPECT_EQ(font.lfWeight, 1000);
            madeFont = Module().dialog.zoomOutFont;
        } else {
            EXPECT_EQ(Module().dialog.zoomOutFont, nullptr);
            // With no font of its own the button has to share the dialog's.
            EXPECT_EQ(buttonFont,
                      reinterpret_cast<HFONT>(SendMessageA(idle.dialog, WM_GETFONT, 0, 0)));
        }
        dialogtest::Click(GetDlgItem(idle.dialog, okItem));
    });
    EXPECT_EQ(RunParameterDialog(), noError);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(Module().dialog.backgroundBrush, nullptr);
    EXPECT_EQ(Module().dialog.zoomOutFont, nullptr);
    if (madeFont != nullptr) {
        // GetObjectType returns 0 for a handle that no longer names an object. Cleared fields
        // alone would not show that the objects were deleted.
        EXPECT_EQ(GetObjectType(madeFont), 0u) << "deleted with the dialog";
    }
    if (madeBrush != nullptr) {
        EXPECT_EQ(GetObjectType(madeBrush), 0u) << "deleted with the dialog";
    }
}

// The row names also end the test filter built further down, so a name changed here has to change
// there too.
INSTANTIATE_TEST_SUITE_P(
    Rows, OnEachSystem,
    testing::Values(SystemRow{"NtVersion4OrLater", 0, 0, 1}, SystemRow{"Windows9x", 1, 0, 1},
                    SystemRow{"NtVersion3", 0, 0, 0}, SystemRow{"Win32s", 0, 1, 0}),
    [](const testing::TestParamInfo<SystemRow>& info) { return info.param.name; });

// Runs the rows again in processes of this program to which Wine reports Windows 98, NT 3.51 and
// the Win32s row; the program's version key is its own, and every test of it holds the same lock.
TEST(SystemRowsReportedByWine, RunTheDialogsWithTheFlagsOfTheReportedVersion) {
    // Wine looks up per-application settings by the program's file name, so the last part has to
    // match the name of this executable.
    const char* appDefaults = "Software\\Wine\\AppDefaults\\dialog_gui_tests.exe";
    const std::pair<const char*, const char*> rows[] = {
        {"win98", "Windows9x"}, {"nt351", "NtVersion3"}, {"win31", "Win32s"}};
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // Set before any process is created, since a child inherits the environment as it stands at
    // that moment.
    SetEnvironmentVariableA(reportedRowVariable, "1");
    // Whatever happens, this program's later runs see the default version again.
    struct KeyRemoval {
        const char* key;
        // Runs on a failed ASSERT as well, because that returns from the test and unwinds this
        // local.
        ~KeyRemoval() {
            SetEnvironmentVariableA(reportedRowVariable, nullptr);
            RegDeleteKeyA(HKEY_CURRENT_USER, key);
        }
    } removal{appDefaults};
    for (const auto& [version, row] : rows) {
        SCOPED_TRACE(version);
        HKEY key = nullptr;
        // Creates the key in the first round and opens it in later ones, where the new version
        // string replaces the old.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, appDefaults, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                       static_cast<DWORD>(strlen(version) + 1));
        RegCloseKey(key);

        std::string commandLine =
            std::string("\"") + self + "\" --gtest_filter=Rows/OnEachSystem.*/" + row;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &process));
        // The rows share one registry value, so each child has to finish before the next round
        // rewrites it.
        WaitForSingleObject(process.hProcess, INFINITE);
        // Starts as a failure, so an exit code that could not be read does not count as a pass.
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(exitCode, 0u) << "the row's tests failed in the process Wine reported " << version
                                << " to";
    }
}

} // namespace
