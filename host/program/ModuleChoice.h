// Which module file a command drives.
#pragma once

#include <optional>
#include <string>

#include "host/program/ModuleDescription.h"

// The folder modules are looked for in: the one given, else the program's own folder.
std::filesystem::path ModulesFolder(const std::optional<std::string>& given);

// The module named by --module, else the module in the folder whose scripting event is the
// smoothing module's. Throws JobError when it is refused or none is found.
ModuleDescription ChooseSmoothingModule(const std::optional<std::string>& moduleFile,
                                        const std::optional<std::string>& modulesFolder);
