/*
 * Scans a folder for filter modules once, sorts them into menu categories, and loads a module only
 * when its session is first asked for. Modules are known by their index in the scanned list; the
 * categories and the loaded slots use the same numbers, so that list must keep its order. Scan
 * failures and refused modules are kept as texts to show, while a failed load reaches the caller
 * as a JobError.
 */
#include "host/desktop/ModuleShelf.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "host/core/PrintableText.h"
#include "host/program/JobError.h"
#include "host/program/TextEncoding.h"

namespace {

std::string Folded(const std::string& text) {
    std::string folded = text;
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be in a plain char.
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return folded;
}

} // namespace

std::vector<ShelfCategory> GroupByCategory(const std::vector<ModuleDescription>& modules) {
    // Keyed by the folded name, so that "Blur" and "blur" share one submenu, named as the first
    // module found spells it.
    std::map<std::string, ShelfCategory> groups;
    for (size_t index = 0; index < modules.size(); ++index) {
        const std::string category =
            modules[index].category.empty() ? "Other" : modules[index].category;
        ShelfCategory& group = groups[Folded(category)];
        // An empty name marks a group just created by the map, as category itself is never empty.
        if (group.name.empty()) {
            group.name = category;
        }
        group.modules.push_back(index);
    }
    std::vector<ShelfCategory> categories;
    // The map runs in key order, so the categories come out sorted without regard to case.
    for (auto& [key, group] : groups) {
        std::stable_sort(group.modules.begin(), group.modules.end(), [&](size_t a, size_t b) {
            return Folded(modules[a].name) < Folded(modules[b].name);
        });
        categories.push_back(std::move(group));
    }
    return categories;
}

std::wstring MenuText(const std::string& name) {
    std::wstring text;
    for (const wchar_t c : WideFromUtf8(veltane::host::PrintableText(name))) {
        text += c;
        // A single ampersand in a menu would underline the next letter, so "Black & White" becomes
        // "Black && White".
        if (c == L'&') {
            text += L'&';
        }
    }
    return text;
}

std::string PlainName(const std::string& name) {
    std::string plain = name;
    while (!plain.empty() && plain.back() == '.') {
        plain.pop_back();
    }
    // "Blur..." gives "Blur", but a name of dots alone is returned whole rather than empty.
    return plain.empty() ? name : plain;
}

ModuleShelf::ModuleShelf(const std::filesystem::path& folder) {
    try {
        for (CatalogEntry& entry : ScanModules(folder)) {
            if (entry.usable) {
                modules_.push_back(std::move(entry.module));
            } else {
                refusals_.push_back(std::move(entry.refusal));
            }
        }
    } catch (const JobError& error) {
        scanError_ = error.what();
    }
    categories_ = GroupByCategory(modules_);
    // One empty slot for each module, filled by SessionOf.
    loaded_.resize(modules_.size());
}

veltane::host::HostSession& ModuleShelf::SessionOf(size_t module) {
    std::optional<Loaded>& slot = loaded_.at(module);
    if (!slot) {
        try {
            veltane::host::FilterModule file = veltane::host::FilterModule::Load(
                modules_[module].file, modules_[module].entryName);
            auto session = std::make_unique<veltane::host::HostSession>(file);
            // Filled only after both steps succeed; if either throws, the slot stays empty and the
            // next call tries again.
            slot.emplace(Loaded{std::move(file), std::move(session)});
        } catch (const veltane::host::ModuleLoadError& error) {
            throw JobError(error.what());
        }
    }
    return *slot->session;
}
