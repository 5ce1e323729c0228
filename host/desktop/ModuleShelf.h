// The filter modules of the Filter and Help menus: found next to the host by the same discovery
// as the modules command, grouped by their category, each loaded on first use and kept with one
// host session, so that its parameters carry from run to run as in an editor.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/program/ModuleCatalog.h"

struct ShelfCategory {
    std::string name;            // the category's menu text
    std::vector<size_t> modules; // indices into ModuleShelf::Modules(), in menu order
};

// Categories sorted by name without regard to letter case (names that differ only in case are
// one category), the modules of each likewise; modules without a category go under "Other".
std::vector<ShelfCategory> GroupByCategory(const std::vector<ModuleDescription>& modules);

// A module's name as a menu item shows it: control characters escaped (a tab would start the
// item's shortcut column) and "&" doubled so that it is not read as a mnemonic.
std::wstring MenuText(const std::string& name);
// "Veltane" for "Veltane...": the name without the trailing dots of a command that asks more.
std::string PlainName(const std::string& name);

class ModuleShelf {
public:
    // Scans the folder; refused modules are kept with their reasons.
    explicit ModuleShelf(const std::filesystem::path& folder);
    ModuleShelf(const ModuleShelf&) = delete;
    ModuleShelf& operator=(const ModuleShelf&) = delete;

    const std::vector<ModuleDescription>& Modules() const { return modules_; }
    const std::vector<ShelfCategory>& Categories() const { return categories_; }
    const std::vector<std::string>& Refusals() const { return refusals_; }
    const std::string& ScanError() const { return scanError_; }

    // The module's session, loading the module the first time; throws JobError when it cannot
    // be loaded.
    veltane::host::HostSession& SessionOf(size_t module);

private:
    struct Loaded {
        veltane::host::FilterModule module;
        std::unique_ptr<veltane::host::HostSession> session;
    };

    std::vector<ModuleDescription> modules_;
    std::vector<ShelfCategory> categories_;
    std::vector<std::string> refusals_;
    std::string scanError_;
    std::vector<std::optional<Loaded>> loaded_;
};
