// What a filter module's property list says about it, checked as the host needs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "host/core/PropertyList.h"
#include "host/program/AcceptedModes.h"

// The scripting event a module records its parameters under, and its terminology resource.
struct ScriptingEvent {
    uint32_t eventClass = 0;
    uint32_t eventId = 0;
    int32_t terminologyId = 0;
};

struct ModuleDescription {
    std::filesystem::path file;
    std::string shownName; // the file as messages name it: as the user typed it, or its name
    std::string name;
    std::string category;
    uint32_t interfaceVersion = 0; // major version in the high 16 bits
    std::string entryName;
    AcceptedModes modes{0};
    std::optional<ScriptingEvent> event;
};

// The interface versions the host speaks: 1.0 up to 4.x.
constexpr uint16_t highestInterfaceMajor = 4;

// Checks and decodes the list; throws JobError saying which property is missing or malformed.
// Messages name the file `shown`, or by its name alone when that is empty.
ModuleDescription DescribeModule(const veltane::host::PropertyList& list,
                                 const std::filesystem::path& file, const std::string& shown = {});

// "4.0"
std::string InterfaceVersionText(uint32_t version);
