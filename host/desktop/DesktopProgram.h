// The gui command: krfhost as a desktop program, its main window and message loop.
#pragma once

#include "host/program/CommandLine.h"

// Registers the window classes, shows the main window, runs the message loop until the window
// is closed and unregisters the classes again; the exit status. Throws JobError when the window
// cannot be made.
int RunDesktop(const GuiOptions& options);
