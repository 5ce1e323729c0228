#include "host/program/StatusReport.h"

#include <string>

#include <windows.h>

void ReportFinalStatus(int status) {
    wchar_t path[4096];
    const DWORD length = GetEnvironmentVariableW(L"KRFHOST_STATUS_FILE", path, 4096);
    if (length == 0 || length >= 4096) {
        return;
    }
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = std::to_string(status) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}
