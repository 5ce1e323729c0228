/*
 * Judges file names by what Windows would open for them, and gives the reason as text that can go
 * into a message. AlteredNameReason works on the name alone, part by part, while
 * OtherSpellingReason walks the full path down from its root and compares the parts with the
 * entries on disk. The two Require functions turn a reason into a JobError, with the name itself
 * checked before the disk is asked. SameFile compares the identity of the opened files, or the
 * normalised paths when either cannot be opened.
 */
#include "host/program/PathChecks.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <filesystem>

#include <windows.h>

#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

// IsDeviceName compares these with a stem already in capitals, so an entry in small letters would
// not match.
constexpr std::array<const wchar_t*, 6> deviceNames = {L"CON", L"PRN",    L"AUX",
                                                       L"NUL", L"CONIN$", L"CONOUT$"};

std::wstring Upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return towupper(c); });
    return text;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, whatever follows a dot and blanks before it.
bool IsDeviceName(const std::wstring& part) {
    // Without a dot, find gives npos and substr takes the whole part; "aux.tar.gz" gives AUX.
    std::wstring stem = Upper(part.substr(0, part.find(L'.')));
    // "nul .txt" leaves "NUL " before the dot, which still means the device.
    while (!stem.empty() && stem.back() == L' ') {
        stem.pop_back();
    }
    if (std::find(deviceNames.begin(), deviceNames.end(), stem) != deviceNames.end()) {
        return true;
    }
    // The size is tested first, so stem[3] exists. COM10 has five characters and COM0 is below the
    // range, so neither counts as a device.
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
           stem[3] >= L'1' && stem[3] <= L'9';
}

// Holds the file open while the object lives: a file index is reliable for telling open files
// apart, but may be reused once a file is gone.
class FileIdentity {
public:
    // Asks for no access rights, which is enough to read the file's information, and shares
    // everything with other users of the file. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW
    // open a folder.
    explicit FileIdentity(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {
        // A file whose information cannot be read is treated as one that did not open, so Exists()
        // also means that info_ is filled.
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
    // A copy would close the same handle a second time.
    FileIdentity(const FileIdentity&) = delete;
    FileIdentity& operator=(const FileIdentity&) = delete;

    bool Exists() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Call this when both objects exist: two that failed to open would compare equal on their
    // zeroed info_. The index is unique within one volume, hence the serial number.
    bool operator==(const FileIdentity& other) const {
        return info_.dwVolumeSerialNumber == other.info_.dwVolumeSerialNumber &&
               info_.nFileIndexHigh == other.info_.nFileIndexHigh &&
               info_.nFileIndexLow == other.info_.nFileIndexLow;
    }

private:
    HANDLE handle_;
    BY_HANDLE_FILE_INFORMATION info_{};
};

struct FolderEntry {
    std::wstring name; // as it is spelled on disk
    bool folder = false;
};

// The entry that Windows finds for `path`, by any of its spellings.
std::optional<FolderEntry> FindEntry(const std::filesystem::path& path) {
    // FindFirstFileW also matches short 8.3 names and reports the long name in cFileName. It reads
    // * and ? in the last part as a pattern, so callers must keep those out.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    FindClose(search);
    return FolderEntry{found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool SameLetters(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Makes a key for comparing, not a path to open: "a\..\B.png" and "b.png" give the same key. If no
// absolute path can be had, the name as given is normalised instead.
std::wstring FullPath(const std::wstring& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return Upper((error ? std::filesystem::path(path) : full).lexically_normal().wstring());
}

} // namespace

std::optional<std::string> AlteredNameReason(const std::string& name) {
    const std::filesystem::path path = PathFromUtf8(name);
    // "a:b.png" is b.png in the current folder of drive A:, not a name with a colon in it.
    if (path.has_root_name() && !path.has_root_directory()) {
        return "Windows reads \"" + Utf8FromPath(path.root_name()) +
               "\" as a drive, so this names " +
               (path.relative_path().empty()
                    ? std::string("that drive")
                    : "\"" + Utf8FromPath(path.relative_path()) + "\" on that drive") +
               ", not a file with a colon in its name";
    }
    // relative_path leaves out the drive, so the colon of "C:\" is not tested here.
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::wstring text = part.wstring();
        // "." and ".." would fail the trailing dot test below, and back() needs text that is not
        // empty.
        if (text.empty() || text == L"." || text == L"..") {
            continue;
        }
        if (text.find(L':') != std::wstring::npos) {
            return "\"" + Utf8FromWide(text) +
                   "\" has a colon, which Windows does not allow in a file name (it names a "
                   "stream of a file)";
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

std::optional<std::string> OtherSpellingReason(const std::string& name) {
    std::error_code error;
    const std::filesystem::path full =
        std::filesystem::absolute(PathFromUtf8(name), error).lexically_normal();
    // Without an absolute path there is nothing to compare, which counts as no objection.
    if (error) {
        return std::nullopt;
    }
    const std::filesystem::path parts = full.relative_path();
    std::filesystem::path reached = full.root_path();
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        reached /= *part;
        const std::wstring typed = part->wstring();
        if (typed.empty() || typed == L"." || typed == L"..") {
            continue;
        }
        // A search pattern would match other names; Windows refuses such a name when it is opened.
        if (typed.find_first_of(L"*?<>\"") != std::wstring::npos) {
            return std::nullopt;
        }
        const std::optional<FolderEntry> entry = FindEntry(reached);
        // Nothing below a missing entry can exist either, so the walk ends here.
        if (!entry) {
            return std::nullopt;
        }
        if (entry->name == typed) {
            continue;
        }
        const std::string found = Utf8FromWide(entry->name);
        const std::string kind = entry->folder ? "folder" : "file";
        // Chooses the message: a file in the last place would be overwritten, whereas a part
        // further up would lead into an existing folder.
        const bool replaced = std::next(part) == parts.end() && !entry->folder;
        // More than case differs, as when "PROGRA~1" finds "Program Files".
        if (!SameLetters(entry->name, typed)) {
            return "Windows takes \"" + Utf8FromWide(typed) + "\" for the " + kind + " " + found +
                   ", which exists; choose another name";
        }
        if (replaced) {
            return "a file " + found +
                   " exists, and Windows names do not tell case apart, so it would be replaced; "
                   "name it " +
                   found + " to replace it, or choose another name";
        }
        return "a " + kind + " " + found +
               " exists, and Windows names do not tell case apart, so \"" + Utf8FromWide(typed) +
               "\" would name it; spell it " + found + ", or choose another name";
    }
    return std::nullopt;
}

void RequireOwnSpelling(const std::string& name) {
    // Must come first: the spelling check looks the name up on disk, where Windows would already
    // have altered it.
    RequireUnalteredName(name);
    if (const std::optional<std::string> reason = OtherSpellingReason(name)) {
        throw JobError(name + ": " + *reason);
    }
}

bool SameFile(const std::string& first, const std::string& second) {
    const std::wstring a = WideFromUtf8(first);
    const std::wstring b = WideFromUtf8(second);
    const FileIdentity firstFile(a);
    const FileIdentity secondFile(b);
    // Both handles are still open during the comparison. Two hard links to one file are equal here
    // although their paths differ.
    if (firstFile.Exists() && secondFile.Exists()) {
        return firstFile == secondFile;
    }
    return FullPath(a) == FullPath(b);
}
