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

// An output written beside its final name and moved there by Commit. Destroying an uncommitted
// one removes what was written, so the final name is never left half written.
class PendingFile {
public:
    PendingFile(std::filesystem::path finalPath, std::string name);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Writes the whole content to the temporary file; throws JobError.
    void Write(std::span<const uint8_t> bytes);
    // Replaces the final file with the temporary one; throws JobError.
    void Commit();

    const std::filesystem::path& TemporaryPath() const { return temporary_; }

private:
    std::filesystem::path final_;
    std::filesystem::path temporary_;
    std::string name_;
    bool written_ = false;
    bool committed_ = false;
};

// Throws JobError when the folder a file is to be written into does not exist.
void RequireFolderOf(const std::filesystem::path& path, const std::string& name);

// The reason of the last failed Windows call, in words.
std::string LastErrorText();
