/*
 * Loads a module library, looks up its entry point and holds the library until the object is
 * unloaded or destroyed. Load returns an object with both or throws ModuleLoadError. Ownership
 * moves with the object, and a moved-from one holds null and releases nothing. The entry pointer
 * must not be called after Unload.
 */
#include "host/core/FilterModule.h"

#include <windows.h>

#include <utility>

#include "host/core/PrintableText.h"

namespace veltane::host {

std::string WindowsErrorText(unsigned long code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is really the address of a pointer, hence the cast,
    // and the memory it receives has to go back through LocalFree. IGNORE_INSERTS leaves any %1 in
    // the text, as no arguments are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 && text != nullptr ? std::string(text, length) : "";
    if (text != nullptr) {
        LocalFree(text);
    }
    // The trailing line break and full stop go because the code follows in brackets, as in "Access
    // is denied (5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "Windows error";
    }
    // Some system texts name their subject through an insert ("Bad EXE format for %1"); the
    // caller's message names the file already.
    for (size_t at = message.find(" for %1"); at != std::string::npos;
         at = message.find(" for %1")) {
        message.erase(at, 7);
    }
    for (size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1")) {
        message.replace(at, 2, "the file");
    }
    return message + " (" + std::to_string(code) + ")";
}

FilterModule::FilterModule(void* module, EntryPointProc entry, std::filesystem::path file,
                           std::string entryName)
    : module_(module), entry_(entry), file_(std::move(file)), entryName_(std::move(entryName)) {}

FilterModule FilterModule::Load(const std::filesystem::path& file, const std::string& entryName) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    // The choice is made while `error` still tells how absolute() went; the next call overwrites
    // it. The altered search path below calls for an absolute path.
    const std::filesystem::path& path = error ? file : absolute;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw ModuleLoadError("cannot load filter module " + ShownFileName(file) + ": no such file",
                              "no such file");
    }
    // The altered search path lets the module's imports resolve beside the module first.
    HMODULE module = LoadLibraryExW(path.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // The error code is fetched before the message is built, since other calls could replace
        // it.
        const std::string reason = WindowsErrorText(GetLastError());
        throw ModuleLoadError("cannot load filter module " + ShownFileName(file) + ": " + reason,
                              reason);
    }
    auto entry = reinterpret_cast<EntryPointProc>(
        reinterpret_cast<void*>(GetProcAddress(module, entryName.c_str())));
    if (entry == nullptr) {
        // No FilterModule owns the library yet, so no destructor would release it.
        FreeLibrary(module);
        const std::string reason = "it exports no entry point '" + PrintableText(entryName) + "'";
        throw ModuleLoadError("filter module " + ShownFileName(file) + ": " + reason, reason);
    }
    return FilterModule(module, entry, path, entryName);
}

FilterModule::FilterModule(FilterModule&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), entry_(std::exchange(other.entry_, nullptr)),
      file_(std::move(other.file_)), entryName_(std::move(other.entryName_)) {}

FilterModule& FilterModule::operator=(FilterModule&& other) noexcept {
    // Without this test a self-move would unload the library and leave the object empty.
    if (this != &other) {
        Unload();
        module_ = std::exchange(other.module_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
        file_ = std::move(other.file_);
        entryName_ = std::move(other.entryName_);
    }
    return *this;
}

FilterModule::~FilterModule() {
    Unload();
}

void FilterModule::Unload() {
    // The null test lets Unload be called again, by the destructor for one.
    if (module_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module_));
        module_ = nullptr;
        entry_ = nullptr;
    }
}

} // namespace veltane::host
