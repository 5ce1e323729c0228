/*
 * Scans the chosen folder and writes a block of text for each usable module. Descriptions and
 * refusals go to separate streams, so the listing stays free of error lines when it is redirected.
 * Finding no usable module counts as a failure of the command.
 */
#include "host/program/ModulesCommand.h"

#include "host/core/PrintableText.h"
#include "host/program/FourCharCodeText.h"
#include "host/program/ImageMapping.h"
#include "host/program/JobError.h"
#include "host/program/ModuleCatalog.h"
#include "host/program/ModuleChoice.h"
#include "host/program/TextEncoding.h"

namespace {

// A mode without a name here is shown as its bare number, so the listing does not drop it.
std::string ModeText(int32_t mode) {
    switch (mode) {
    case imageModeGrey:
        return "1 (grey)";
    case imageModeRgb:
        return "3 (RGB)";
    default:
        return std::to_string(mode);
    }
}

void PrintModule(const ModuleDescription& module, std::ostream& out) {
    using veltane::host::PrintableText;
    using veltane::host::ShownFileName;
    // The name, category and entry point come from the module's file, so they go through
    // PrintableText before they are written.
    out << ShownFileName(module.file) << "\n";
    out << "  name:        " << PrintableText(module.name) << "\n";
    out << "  category:    " << PrintableText(module.category) << "\n";
    out << "  interface:   " << InterfaceVersionText(module.interfaceVersion) << "\n";
    out << "  entry point: " << PrintableText(module.entryName) << "\n";
    out << "  image modes: ";
    const std::vector<int32_t> modes = module.modes.List();
    for (size_t i = 0; i < modes.size(); ++i) {
        out << (i ? ", " : "") << ModeText(modes[i]);
    }
    out << (modes.empty() ? "none" : "") << "\n";
    if (module.event) {
        out << "  scripting:   event " << DescribeFourCharCode(module.event->eventId)
            << " of class " << DescribeFourCharCode(module.event->eventClass)
            << ", terminology AETE " << module.event->terminologyId << "\n";
    } else {
        out << "  scripting:   none\n";
    }
}

} // namespace

void RunModulesCommand(const ModulesOptions& options, std::ostream& out, std::ostream& messages) {
    const std::filesystem::path folder = ModulesFolder(options.modulesFolder);
    int usable = 0;
    for (const CatalogEntry& entry : ScanModules(folder)) {
        if (entry.usable) {
            PrintModule(entry.module, out);
            ++usable;
        } else {
            messages << "krfhost: refused " << entry.refusal << "\n";
        }
    }
    // Tested after the loop, so the reason for each refused file has already been written when
    // this error is thrown.
    if (usable == 0) {
        throw JobError("no usable filter module in " + Utf8FromPath(folder));
    }
}
