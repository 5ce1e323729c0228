/*
 * Settles which module a command works with and loads it. A file named by the user is inspected
 * alone and its refusal ends the search; otherwise the folder is scanned and the first usable
 * module with the smoothing event is taken. Loading is a separate step that works from the
 * description.
 */
#include "host/program/ModuleChoice.h"

#include "host/program/JobError.h"
#include "host/program/ModuleCatalog.h"
#include "host/program/SmoothingTerms.h"
#include "host/program/TextEncoding.h"

std::filesystem::path ModulesFolder(const std::optional<std::string>& given) {
    return given ? PathFromUtf8(*given) : ProgramFolder();
}

ModuleDescription ChooseSmoothingModule(const std::optional<std::string>& moduleFile,
                                        const std::optional<std::string>& modulesFolder) {
    if (moduleFile) {
        const std::filesystem::path file = PathFromUtf8(*moduleFile);
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            throw JobError("cannot open the module " + *moduleFile + ": no such file");
        }
        return InspectModule(file, *moduleFile);
    }
    const std::filesystem::path folder = ModulesFolder(modulesFolder);
    // Collected during the scan but shown only if no module matches, so that the user sees why a
    // candidate was passed over.
    std::string refusals;
    for (const CatalogEntry& entry : ScanModules(folder)) {
        if (!entry.usable) {
            refusals += "\n  refused " + entry.refusal;
            continue;
        }
        const auto& event = entry.module.event;
        // The event is optional, so its presence is tested before its class and id; both must
        // match.
        if (event && event->eventClass == smoothingEventClass &&
            event->eventId == smoothingEventId) {
            return entry.module;
        }
    }
    throw JobError("no smoothing filter module in " + Utf8FromPath(folder) + refusals);
}

veltane::host::FilterModule LoadChosenModule(const ModuleDescription& module) {
    try {
        return veltane::host::FilterModule::Load(module.file, module.entryName);
    } catch (const veltane::host::ModuleLoadError& error) {
        throw JobError("cannot load the module " + module.shownName + ": " + error.Reason());
    }
}
