// The modules command: every filter module of a folder, as its property list describes it.
#pragma once

#include <ostream>

#include "host/program/CommandLine.h"

// Lists the usable modules on `out` and the refused ones, with the reason, on `messages`.
// Throws JobError when the folder cannot be read or holds no usable module.
void RunModulesCommand(const ModulesOptions& options, std::ostream& out, std::ostream& messages);
