// A filter module file loaded into the host process, with its entry point.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "contract/EntryPoint.h"

namespace veltane::host {

using EntryPointProc = FilterEntryProc;

class ModuleLoadError : public std::runtime_error {
public:
    ModuleLoadError(const std::string& message, const std::string& reason)
        : std::runtime_error(message), reason_(reason) {}
    // Why, without the file: for a caller that names the file as its user typed it.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

class FilterModule {
public:
    // Loads the file and finds the entry by name; throws ModuleLoadError with the reason.
    static FilterModule Load(const std::filesystem::path& file,
                             const std::string& entryName = "ENTRYPOINT");

    FilterModule(FilterModule&& other) noexcept;
    FilterModule& operator=(FilterModule&& other) noexcept;
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;
    ~FilterModule(); // unloads

    EntryPointProc Entry() const { return entry_; }
    const std::string& EntryName() const { return entryName_; }
    const std::filesystem::path& File() const { return file_; }
    bool IsLoaded() const { return module_ != nullptr; }
    void Unload();

private:
    FilterModule(void* module, EntryPointProc entry, std::filesystem::path file,
                 std::string entryName);

    void* module_ = nullptr;
    EntryPointProc entry_ = nullptr;
    std::filesystem::path file_;
    std::string entryName_;
};

// The text of a Windows error code, for messages.
std::string WindowsErrorText(unsigned long code);

} // namespace veltane::host
