// The about command: the module's about box, owned by a host window, until the user closes it.
#pragma once

#include "host/program/CommandLine.h"

// Throws JobError when the module cannot be found or loaded, or its about call fails.
void RunAboutCommand(const AboutOptions& options);
