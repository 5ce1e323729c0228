/*
 * Turns module files into checked descriptions, one at a time or for a whole folder. A file passes
 * through three checks in order: the processor it was built for, its property list, and the
 * terminology resource its scripting event names. Each check reports a refusal as a JobError; the
 * folder scan catches it per file and keeps its text in the entry, so one bad module does not hide
 * the others.
 */
#include "host/program/ModuleCatalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <windows.h>

#include "host/core/ModuleResources.h"
#include "host/core/PrintableText.h"
#include "host/core/PropertyList.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

// Lowercases a copy of the extension before comparing, so "A.KRF" matches as well as "a.krf".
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
        // The range test must come before the cast: an id of 65537 would otherwise be cut to 1 and
        // could match a resource the event never named. An id out of range also skips reading the
        // file.
        present = id > 0 && id <= 0xFFFF &&
                  veltane::host::FindModuleResource(veltane::host::ReadModuleFile(module.file),
                                                    "AETE", uint16_t(id));
    } catch (const veltane::host::ModuleFileError& error) {
        throw JobError(module.shownName + ": " + error.what());
    }
    if (!present) {
        throw JobError(module.shownName + ": its scripting event names terminology AETE " +
                       std::to_string(id) + ", which the file does not hold");
    }
}

// The system loads only modules built for the host's own processor: one for another is refused
// here, not listed and then failed as "Bad EXE format" when it is used.
void CheckMachine(const std::filesystem::path& file, const std::string& shown) {
    // A file that cannot be opened gives a count of zero below and so returns quietly, like one
    // that is too short.
    std::ifstream in(file, std::ios::binary);
    uint8_t header[0x40] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() != sizeof header || header[0] != 'M' || header[1] != 'Z') {
        return; // the property list's reader names what is wrong
    }
    // The four bytes at 0x3C hold the offset of the PE header, low byte first: 80 00 00 00 means
    // 0x80.
    const uint32_t peAt = uint32_t(header[0x3C]) | uint32_t(header[0x3D]) << 8 |
                          uint32_t(header[0x3E]) << 16 | uint32_t(header[0x3F]) << 24;
    uint8_t signature[6] = {};
    in.seekg(std::streamoff(peAt));
    in.read(reinterpret_cast<char*>(signature), sizeof signature);
    if (in.gcount() != sizeof signature || std::memcmp(signature, "PE\0\0", 4) != 0) {
        return;
    }
    // The machine code follows the four signature bytes, low byte first, so 4C 01 reads as 0x014C.
    const uint16_t machine = uint16_t(signature[4] | signature[5] << 8);
    constexpr uint16_t i386 = 0x014C;
    if (machine != i386) {
        const char* const kind = machine == 0x8664   ? "AMD64 (x64)"
                                 : machine == 0xAA64 ? "ARM64"
                                 : machine == 0x01C4 ? "ARM"
                                                     : nullptr;
        char code[8];
        std::snprintf(code, sizeof code, "%04X", machine);
        throw JobError(shown + ": it is built for " +
                       (kind ? std::string(kind) : "machine " + std::string(code)) +
                       "; the host loads 32-bit x86 modules only");
    }
}

} // namespace

ModuleDescription InspectModule(const std::filesystem::path& file, const std::string& shown) {
    const std::string name = shown.empty() ? veltane::host::ShownFileName(file) : shown;
    // Goes before the property list is read, so that a module for another processor is refused for
    // that reason and not for a property it may lack.
    CheckMachine(file, name);
    veltane::host::PropertyList list;
    try {
        list = veltane::host::ReadPropertyList(file);
    } catch (const veltane::host::PropertyListError& error) {
        throw JobError(name + ": " + error.Reason());
    } catch (const std::exception& error) {
        throw JobError(name + ": " + error.what());
    }
    ModuleDescription module = DescribeModule(list, file, name);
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
        // The overload taking an error code returns false when an entry cannot be examined, which
        // leaves that entry out and lets the scan go on.
        if (item.is_regular_file(error) && HasModuleExtension(item.path())) {
            found.push_back(item.path());
        }
    }
    // Directory iteration has no promised order. Sorting makes the listing repeatable and settles
    // which module ChooseSmoothingModule takes when several match.
    std::sort(found.begin(), found.end());
    std::vector<CatalogEntry> entries;
    for (const auto& file : found) {
        CatalogEntry entry;
        entry.file = file;
        try {
            entry.module = InspectModule(file);
            entry.usable = true;
        } catch (const JobError& refusal) {
            // A refused file keeps its place in the result, with `usable` still false and `module`
            // left at its defaults.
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
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on, until the length is smaller.
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name).parent_path();
}
