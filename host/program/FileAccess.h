// Reading input files whole, and writing outputs so that a failed run leaves no file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The file's bytes; throws JobError naming `name` when it is missing, a folder, unreadable or
// larger than maxBytes.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, const std::string& name,
                                   uint64_t maxBytes);

// An output written beside its final name and moved there by Commit. The temporary file is marked
// for deletion from the moment it exists until Commit clears the mark just before the rename, so
// whatever ends the program early (an error, a crash, an interrupt, a kill) leaves no temporary
// file behind and the final name never half written.
class PendingFile {
public:
    PendingFile(std::filesystem::path finalPath, std::string name);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Makes the temporary file now, so that an output that cannot be written is refused before
    // the work that fills it; throws JobError. Write makes it when Open was not called.
    void Open();
    // Writes the whole content to the temporary file; throws JobError.
    void Write(std::span<const uint8_t> bytes);
    // Replaces the final file with the temporary one; throws JobError.
    void Commit();

    const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
    friend void CommitTogether(std::span<PendingFile* const> files);
    // Throws JobError when the final name now reaches a file spelled otherwise, which the rename
    // would replace.
    void RequireOwnName() const;
    // Keeps the file that Commit will replace under a second name beside it, so that Revert can
    // put it back; throws JobError.
    void KeepEarlier();
    // Undoes Commit: the earlier file back under the final name, or no file there when there was
    // none. False when that failed (the earlier file then stays under its second name).
    bool Revert();
    // Removes the second name of the earlier file once it is no longer needed.
    void DropEarlier();

    std::filesystem::path final_;
    std::filesystem::path temporary_;
    std::filesystem::path earlier_; // the earlier file's second name while the commit may be undone
    std::string name_;
    void* handle_; // the open temporary file, or INVALID_HANDLE_VALUE
};

// Commits all files or none: each is written completely first; when one commit fails, those
// already made are undone (an earlier file comes back, a new one goes) and JobError names the
// failure. The commit lock is held throughout, so an interrupt ends the program before the first
// commit or after the last.
void CommitTogether(std::span<PendingFile* const> files);

// Commits hold this lock, so that an interrupt, which takes it before it ends the program, cuts
// no commit between clearing the deletion mark and the rename.
void LockCommits();
void UnlockCommits();

// For an interrupt or a crash that ends the program next: waits for a commit under way and for a
// pending file being made (so that none is left made and not yet marked for deletion), and
// holds both off for good.
void HoldPendingFiles();

// The commit lock held for a scope.
class CommitsLocked {
public:
    CommitsLocked() { LockCommits(); }
    ~CommitsLocked() { UnlockCommits(); }
    CommitsLocked(const CommitsLocked&) = delete;
    CommitsLocked& operator=(const CommitsLocked&) = delete;
};

// Throws JobError when the folder a file is to be written into does not exist.
void RequireFolderOf(const std::filesystem::path& path, const std::string& name);

// The reason of the last failed Windows call, in words.
std::string LastErrorText();
