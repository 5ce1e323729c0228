// The smooth command's options in the module's scripting terms (the shared vocabulary).
#pragma once

#include <cstdint>

#include "contract/Vocabulary.h"
#include "host/core/HostDescriptorModel.h"
#include "host/program/CommandLine.h"

// The descriptor handed to the module: the recorded entries (if any) in their order, each option
// given replacing the entry of its key or, when there is none, added at the end.
veltane::host::Descriptor DescriptorForRun(const SmoothOptions& options,
                                           const veltane::host::Descriptor* recorded);
