// The keys, enumeration types and codes of the module's scripting descriptor.
#pragma once

#include <cstdint>

#include "entry/HostDescriptors.h"

constexpr uint32_t radiusKey = FourCharCode("Rds ");
constexpr uint32_t thresholdKey = FourCharCode("Thsh");
constexpr uint32_t qualityKey = FourCharCode("VlQy");
constexpr uint32_t modeKey = FourCharCode("VlMd");

// The enumerations are typed by their own keys.
constexpr uint32_t qualityEnumType = qualityKey;
constexpr uint32_t modeEnumType = modeKey;

constexpr uint32_t qualityLowCode = FourCharCode("VQLw");
constexpr uint32_t qualityMediumCode = FourCharCode("VQMd");
constexpr uint32_t qualityHighCode = FourCharCode("VQHg");

constexpr uint32_t modeNormalCode = FourCharCode("VMNr");
constexpr uint32_t modeEdgeOnlyCode = FourCharCode("VMEg");
constexpr uint32_t modeOverlayEdgeCode = FourCharCode("VMOv");
