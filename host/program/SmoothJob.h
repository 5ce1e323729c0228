// The smooth command: one fresh host session over one image, replayed without the dialog or run
// through it.
#pragma once

#include <ostream>

#include "host/program/CommandLine.h"

// Reads the inputs, drives the module through Prepare, Start, Continue and Finish, and writes
// the output image, the recorded action and the times all together, only when everything
// succeeded: a run that fails leaves none of them. Throws JobError;
// notes for the user (and the progress bar) go to `messages`.
void RunSmoothJob(const SmoothOptions& options, std::ostream& messages);
