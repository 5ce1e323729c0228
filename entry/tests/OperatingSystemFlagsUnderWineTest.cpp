// The load entry's flags on the Windows versions that Wine can report to one program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* probeName = "os_flags_probe.exe";
// Wine looks up per-program settings by the executable's file name, so the last part of this key
// must match probeName.
constexpr const char* appDefaultsKey = "Software\\Wine\\AppDefaults\\os_flags_probe.exe";

struct VersionCase {
    const char* wineVersion; // nullptr: Wine's default (Windows 7)
    bool windows9x;
    bool win32s;
    bool version4OrLater;
};

// Deletes the key first, so that the nullptr case falls back to Wine's default instead of keeping
// the version of the case before it.
void ReportVersion(const char* version) {
    RegDeleteKeyA(HKEY_CURRENT_USER, appDefaultsKey);
    if (version == nullptr) {
        return;
    }
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, appDefaultsKey, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value includes its terminating null, hence the extra byte.
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>(strlen(version) + 1));
    RegCloseKey(key);
}

DWORD RunProbe() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    // The probe is expected beside the test program; the + 1 keeps the backslash.
    path = path.substr(0, path.find_last_of('\\') + 1) + probeName;

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + path + "\"";
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << path;
        // A failed start returns a value above 7, the largest sum of the three flag bits, so the
        // caller's range check stops the test before it decodes any flags.
        return 0xFFFFFFFFu;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0xFFFFFFFFu;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// As exit codes of the probe these rows are 4, 5, 0 and 2; for win98 that is 1 for the 9x family
// plus 4 for version 4 or later.
const VersionCase versionCases[] = {
    {nullptr, false, false, true},
    {"win98", true, false, true},
    {"nt351", false, false, false},
    {"win31", false, true, false},
};

// One test walks the table: the probe's registry key is shared, so the cases must not run in
// parallel.
TEST(OperatingSystemFlagsUnderWine, LoadEntrySetsTheFlagsOfTheReportedVersion) {
    for (const VersionCase& c : versionCases) {
        SCOPED_TRACE(c.wineVersion != nullptr ? c.wineVersion : "default");
        ReportVersion(c.wineVersion);
        const DWORD flags = RunProbe();
        ASSERT_LE(flags, 7u);
        EXPECT_EQ((flags & 1) != 0, c.windows9x);
        EXPECT_EQ((flags & 2) != 0, c.win32s);
        EXPECT_EQ((flags & 4) != 0, c.version4OrLater);
    }
    // Leaves no version setting behind for later runs of the probe.
    RegDeleteKeyA(HKEY_CURRENT_USER, appDefaultsKey);
}

} // namespace
