// The smooth command: one fresh host session over one image, replayed without the dialog or run
// through it.
#pragma once

#include <ostream>

#include "host/program/CommandLine.h"

// Reads the inputs, drives the module through Prepare, Start, Continue and Finish, and writes
// the output image (and the recorded action) only when everything succeeded. Throws JobError;
// notes for the user (and the progress bar) go to `messages`.
void RunSmoothJob(const SmoothOptions& options, std::ostream& messages);
