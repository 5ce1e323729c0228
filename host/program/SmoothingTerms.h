// The scripting terms of the smoothing module, which the smooth command's options speak: its
// event and the keys and codes of its four parameters.
#pragma once

#include <cstdint>

#include "entry/HostDescriptors.h"
#include "host/core/HostDescriptorModel.h"
#include "host/program/CommandLine.h"

constexpr uint32_t smoothingEventClass = FourCharCode("Fltr");
constexpr uint32_t smoothingEventId = FourCharCode("Vltn");

constexpr uint32_t radiusKey = FourCharCode("Rds ");
constexpr uint32_t thresholdKey = FourCharCode("Thsh");
constexpr uint32_t qualityKey = FourCharCode("VlQy");
constexpr uint32_t modeKey = FourCharCode("VlMd");
constexpr uint32_t qualityType = FourCharCode("VlQy");
constexpr uint32_t modeType = FourCharCode("VlMd");

// The code of a quality (5, 15, 40) or a mode (0, 1, 2) as the options give them.
uint32_t QualityCode(int16_t quality);
uint32_t ModeCode(int16_t mode);

// The descriptor handed to the module: the recorded entries (if any) in their order, each option
// given replacing the entry of its key or, when there is none, added at the end.
veltane::host::Descriptor DescriptorForRun(const SmoothOptions& options,
                                           const veltane::host::Descriptor* recorded);
