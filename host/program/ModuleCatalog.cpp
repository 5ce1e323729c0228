#include "host/program/ModuleCatalog.h"

#include <algorithm>
#include <system_error>

#include <windows.h>

#include "host/core/ModuleResources.h"
#include "host/core/PropertyList.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

bool HasModuleExtension(const std::filesystem::path& file) {
    std::wstring extension = file.extension().wstring();
    std::transform(extension.begin(), extension.end(), extension.begin(), towlower);
    return extension == L".krf";
}

// The module's scripting event names a terminology resource that the file must hold.
void CheckTerminology(const ModuleDescription& module) {
    if (!module.event) {
        return;
    }
    const int32_t id = module.event->terminologyId;
    bool present = false;
    try {
        present = id > 0 && id <= 0xFFFF &&
                  veltane::host::FindModuleResource(veltane::host::ReadModuleFile(module.file),
                                                    "AETE", uint16_t(id));
    } catch (const veltane::host::ModuleFileError& error) {
        throw JobError(Utf8FromPath(module.file.filename()) + ": " + error.what());
    }
    if (!present) {
        throw JobError(Utf8FromPath(module.file.filename()) +
                       ": its scripting event names terminology AETE " + std::to_string(id) +
                       ", which the file does not hold");
    }
}

} // namespace

ModuleDescription InspectModule(const std::filesystem::path& file) {
    veltane::host::PropertyList list;
    try {
        list = veltane::host::ReadPropertyList(file);
    } catch (const std::exception& error) {
        throw JobError(error.what());
    }
    ModuleDescription module = DescribeModule(list, file);
    CheckTerminology(module);
    return module;
}

std::vector<CatalogEntry> ScanModules(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator files(folder, error);
    if (error) {
        throw JobError("cannot read the module folder " + Utf8FromPath(folder) + ": " +
                       error.message());
    }
    std::vector<std::filesystem::path> found;
    for (const auto& item : files) {
        if (item.is_regular_file(error) && HasModuleExtension(item.path())) {
            found.push_back(item.path());
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<CatalogEntry> entries;
    for (const auto& file : found) {
        CatalogEntry entry;
        entry.file = file;
        try {
            entry.module = InspectModule(file);
            entry.usable = true;
        } catch (const JobError& refusal) {
            entry.refusal = refusal.what();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}
