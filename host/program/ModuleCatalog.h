// Finding filter modules: every .krf file of a folder whose property list describes a filter the
// host can drive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/program/ModuleDescription.h"

struct CatalogEntry {
    std::filesystem::path file;
    bool usable = false;
    ModuleDescription module; // when usable
    std::string refusal;      // why not, when not usable
};

// Reads and checks one module file's property list and terminology; throws JobError with the
// reason a module is refused, naming the file `shown` (as the user typed it), or by its name alone
// when that is empty.
ModuleDescription InspectModule(const std::filesystem::path& file, const std::string& shown = {});

// Every .krf file of the folder (any letter case), sorted by name. Throws JobError when the
// folder cannot be read.
std::vector<CatalogEntry> ScanModules(const std::filesystem::path& folder);

// The folder the program itself was started from.
std::filesystem::path ProgramFolder();
