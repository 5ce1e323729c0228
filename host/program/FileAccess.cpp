#include "host/program/FileAccess.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <windows.h>

#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

std::string ErrorText(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return "no such file";
    case ERROR_PATH_NOT_FOUND:
        return "no such folder";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "the file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_INVALID_NAME:
        return "not a valid file name";
    case ERROR_CANT_RESOLVE_FILENAME:
        return "its symbolic links form a loop, so it names no file";
    default:
        return "Windows error " + std::to_string(error);
    }
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (Valid()) {
            CloseHandle(handle_);
        }
    }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A name beside `finalPath` that no other file has: the start of the final name (so that a name
// near Windows' limit of 255 characters still leaves room), the process, a serial and `ending`.
std::filesystem::path NameBeside(const std::filesystem::path& finalPath, const wchar_t* ending) {
    constexpr size_t stemLength = 64;
    static std::atomic<unsigned> serial{0};
    std::wstring stem = finalPath.filename().wstring();
    if (stem.size() > stemLength) {
        stem.resize(stemLength);
        if (IS_HIGH_SURROGATE(stem.back())) {
            stem.pop_back();
        }
    }
    return finalPath.parent_path() / (stem + L".krfhost-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(serial++) + ending);
}

} // namespace

std::string LastErrorText() {
    return ErrorText(GetLastError());
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const std::string& name,
                                   uint64_t maxBytes) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw JobError("cannot read " + name + ": it is a folder");
    }
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        throw JobError("cannot read " + name + ": " + LastErrorText());
    }
    // A pipe or a device has no size to read up to: it would seem empty, or never end.
    switch (GetFileType(file.Get())) {
    case FILE_TYPE_PIPE:
        throw JobError("cannot read " + name + ": it is a pipe, not a file");
    case FILE_TYPE_CHAR:
        throw JobError("cannot read " + name + ": it is a device, not a file");
    default:
        break;
    }
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) {
        throw JobError("cannot read " + name + ": " + LastErrorText());
    }
    if (static_cast<uint64_t>(size.QuadPart) > maxBytes) {
        throw JobError("cannot read " + name + ": larger than " + std::to_string(maxBytes) +
                       " bytes");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        if (!ReadFile(file.Get(), bytes.data() + done, want, &got, nullptr)) {
            throw JobError("cannot read " + name + ": " + LastErrorText());
        }
        if (got == 0) {
            bytes.resize(done);
            break;
        }
        done += got;
    }
    return bytes;
}

void RequireFolderOf(const std::filesystem::path& path, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw JobError("cannot write " + name + ": no such folder");
    }
}

namespace {

struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
};

class Held {
public:
    explicit Held(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section); }
    ~Held() { LeaveCriticalSection(section_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    CRITICAL_SECTION* section_;
};

CRITICAL_SECTION* CommitLock() {
    static Lock lock;
    return &lock.section;
}

// Held from a pending file's making to its deletion mark; apart from the commit lock, so that
// making the next output never waits for a commit.
CRITICAL_SECTION* MakingLock() {
    static Lock lock;
    return &lock.section;
}

bool MarkForDeletion(HANDLE file, bool deleteOnClose) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Renames the open file over the final name in one step.
bool RenameOpenFile(HANDLE file, const std::filesystem::path& target) {
    const std::wstring name = std::filesystem::absolute(target).wstring();
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
}

} // namespace

void LockCommits() {
    EnterCriticalSection(CommitLock());
}

void UnlockCommits() {
    LeaveCriticalSection(CommitLock());
}

void HoldPendingFiles() {
    EnterCriticalSection(CommitLock());
    EnterCriticalSection(MakingLock());
}

PendingFile::PendingFile(std::filesystem::path finalPath, std::string name)
    : final_(std::move(finalPath)), name_(std::move(name)), handle_(INVALID_HANDLE_VALUE) {}

PendingFile::~PendingFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_); // deletes the file unless Commit renamed it
    }
}

void PendingFile::Open() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        return;
    }
    const DWORD attributes = GetFileAttributesW(final_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw JobError("cannot write " + name_ + ": it is a folder");
    }
    const Held making(MakingLock()); // an interrupt finds the file marked for deletion, or not made
    // A name that is taken (by a file left from a process long gone) is passed over.
    constexpr int attempts = 16;
    for (int attempt = 1;; ++attempt) {
        temporary_ = NameBeside(final_, L".tmp");
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            break;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == attempts) {
            throw JobError("cannot write " + name_ + ": " + ErrorText(error));
        }
    }
    if (!MarkForDeletion(handle_, true)) {
        throw JobError("cannot write " + name_ + ": " + LastErrorText());
    }
}

void PendingFile::Write(std::span<const uint8_t> bytes) {
    Open();
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        if (!WriteFile(handle_, bytes.data() + done, want, &put, nullptr) || put == 0) {
            throw JobError("cannot write " + name_ + ": " + LastErrorText());
        }
        done += put;
    }
}

void PendingFile::Commit() {
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw JobError("cannot write " + name_ + ": nothing was written");
    }
    LockCommits();
    const bool kept = MarkForDeletion(handle_, false);
    const bool renamed = kept && RenameOpenFile(handle_, final_);
    const std::string reason = renamed ? "" : LastErrorText();
    if (kept && !renamed) {
        MarkForDeletion(handle_, true);
    }
    UnlockCommits();
    if (!renamed) {
        throw JobError("cannot write " + name_ + ": " + reason);
    }
    FlushFileBuffers(handle_);
}

void PendingFile::RequireOwnName() const {
    const std::wstring typed = final_.filename().wstring();
    if (typed.empty() || typed.find_first_of(L"*?") != std::wstring::npos) {
        return; // no name to match, or one that would match other names; the rename refuses it
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(final_.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FindClose(search);
    if (typed != found.cFileName) {
        throw JobError("cannot write " + name_ + ": " + Utf8FromWide(found.cFileName) +
                       " was made beside it during the run, and Windows names do not tell case "
                       "apart, so it would be replaced");
    }
}

void PendingFile::KeepEarlier() {
    const DWORD attributes = GetFileAttributesW(final_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return; // nothing to keep; a folder fails the commit itself
    }
    const std::filesystem::path earlier = NameBeside(final_, L".old");
    // A second link costs nothing; a copy serves on file systems without links.
    if (!CreateHardLinkW(earlier.c_str(), final_.c_str(), nullptr) &&
        !CopyFileW(final_.c_str(), earlier.c_str(), TRUE)) {
        throw JobError("cannot write " + name_ + ": the file it replaces cannot be kept until " +
                       "every output is in place: " + LastErrorText());
    }
    earlier_ = earlier;
}

bool PendingFile::Revert() {
    if (earlier_.empty()) {
        // There was no file of that name: the new one goes as its handle closes.
        const bool marked = MarkForDeletion(handle_, true);
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return marked;
    }
    // Closed first: Wine does not rename over a file that is open.
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(earlier_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return false;
    }
    earlier_.clear();
    return true;
}

void PendingFile::DropEarlier() {
    if (!earlier_.empty()) {
        DeleteFileW(earlier_.c_str());
        earlier_.clear();
    }
}

void CommitTogether(std::span<PendingFile* const> files) {
    const CommitsLocked locked;
    size_t committed = 0;
    try {
        // The names were checked before the run; a file made since under another spelling
        // (by another run, say) must not be replaced either.
        for (PendingFile* file : files) {
            file->RequireOwnName();
        }
        // The last commit is never undone, so the file it replaces need not be kept.
        for (size_t index = 0; index + 1 < files.size(); ++index) {
            files[index]->KeepEarlier();
        }
        for (; committed < files.size(); ++committed) {
            files[committed]->Commit();
        }
    } catch (const JobError& error) {
        std::string stranded;
        for (size_t index = committed; index-- > 0;) {
            PendingFile& file = *files[index];
            if (file.Revert()) {
                continue;
            }
            if (file.earlier_.empty()) {
                stranded += "; " + file.name_ + " was written and could not be removed again";
            } else {
                stranded += "; " + file.name_ + " was replaced, and what it held is now in " +
                            Utf8FromPath(file.earlier_);
                file.earlier_.clear(); // the only copy: it stays
            }
        }
        for (PendingFile* file : files) {
            file->DropEarlier();
        }
        throw JobError(error.what() + stranded);
    }
    for (PendingFile* file : files) {
        file->DropEarlier();
    }
}
