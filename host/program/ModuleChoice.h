// Which module file a command drives.
#pragma once

#include <optional>
#include <string>

#include "host/core/FilterModule.h"
#include "host/program/ModuleDescription.h"

// The folder modules are looked for in: the one given, else the program's own folder.
std::filesystem::path ModulesFolder(const std::optional<std::string>& given);

// The module named by --module, else the module in the folder whose scripting event is the
// smoothing module's. Throws JobError when it is refused or none is found.
ModuleDescription ChooseSmoothingModule(const std::optional<std::string>& moduleFile,
                                        const std::optional<std::string>& modulesFolder);

// Loads the chosen module; throws JobError when the system refuses it.
veltane::host::FilterModule LoadChosenModule(const ModuleDescription& module);
