// Recorded actions as JSON files: the scripting event, the play-info and the descriptor entries
// exactly as the module wrote them.
//
//   {
//     "format": "krfhost action", "version": 1,
//     "event": {"class": "Fltr", "id": "Vltn"},
//     "playInfo": 0,
//     "descriptor": [
//       {"key": "Rds ", "type": "doub", "value": 3.0},
//       {"key": "VlQy", "type": "enum", "enumType": "VlQy", "value": "VQLw"},
//       {"key": "Cnt ", "type": "long", "value": 7},
//       {"key": "Flag", "type": "bool", "value": true}
//     ]
//   }
//
// Codes are four printable characters, or a whole number when the module's code is not printable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/Descriptor.h"

struct RecordedAction {
    uint32_t eventClass = 0;
    uint32_t eventId = 0;
    int16_t playInfo = 0;
    veltane::host::Descriptor descriptor;
};

// The largest action file the host reads.
constexpr uint64_t maximumActionFileBytes = 1 << 20;

// Throws JobError for a number that JSON cannot hold (infinite or NaN).
std::string FormatActionJson(const RecordedAction& action);

// Throws JobError naming `name` and what is wrong for anything but a well-formed action.
RecordedAction ParseActionJson(std::string_view text, const std::string& name);
