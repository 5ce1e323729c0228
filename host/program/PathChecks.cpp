#include "host/program/PathChecks.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>

#include <windows.h>

#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

constexpr std::array<const wchar_t*, 6> deviceNames = {L"CON", L"PRN",    L"AUX",
                                                       L"NUL", L"CONIN$", L"CONOUT$"};

std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towupper(c); });
    return text;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, whatever follows a dot and blanks before it.
bool IsDeviceName(const std::wstring& part) {
    std::wstring stem = Upper(part.substr(0, part.find(L'.')));
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back();
    }
    if (std::find(deviceNames.begin(), deviceNames.end(), stem) != deviceNames.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

class FileIdentity {
public:
    explicit FileIdentity(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {
        if (handle_ != INVALID_HANDLE_VALUE && !GetFileInformationByHandle(handle_, &info_)) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }
    ~FileIdentity() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    FileIdentity(const FileIdentity&) = delete;
    FileIdentity& operator=(const FileIdentity&) = delete;

    bool Exists() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool operator==(const FileIdentity& other) const {
        return info_.dwVolumeSerialNumber == other.info_.dwVolumeSerialNumber &&
               info_.nFileIndexHigh == other.info_.nFileIndexHigh &&
               info_.nFileIndexLow == other.info_.nFileIndexLow;
    }

private:
    HANDLE handle_;
    BY_HANDLE_FILE_INFORMATION info_{};
};

std::wstring FullPath(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return Upper((error ? std::filesystem::path(path) : full).lexically_normal().wstring());
}

} // namespace

std::optional<std::string> AlteredNameReason(const std::string& name) {
    const std::filesystem::path path = PathFromUtf8(name);
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::wstring text = part.wstring();
        if (text.empty() || text == L"." || text == L"..") {
            continue;
        }
        if (text.back() == L'.' || text.back() == L' ') {
            return "\"" + Utf8FromWide(text) + "\" ends in a " +
                   (text.back() == L'.' ? "dot" : "blank") +
                   ", which Windows drops, so it would name another file";
        }
        if (IsDeviceName(text)) {
            return "\"" + Utf8FromWide(text) +
                   "\" is the name of a device on Windows, not of a file";
        }
    }
    return std::nullopt;
}

void RequireUnalteredName(const std::string& name) {
    if (const std::optional<std::string> reason = AlteredNameReason(name)) {
        throw JobError(name + ": " + *reason);
    }
}

bool SameFile(const std::string& first, const std::string& second) {
    const std::wstring a = WideFromUtf8(first);
    const std::wstring b = WideFromUtf8(second);
    const FileIdentity firstFile(a);
    const FileIdentity secondFile(b);
    if (firstFile.Exists() && secondFile.Exists()) {
        return firstFile == secondFile;
    }
    return FullPath(a) == FullPath(b);
}
