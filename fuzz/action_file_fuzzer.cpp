// Action files: parsed, and what parses is written back and must read back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/program/ActionFile.h"
#include "host/program/JobError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RecordedAction action;
    try {
        action = ParseActionJson(std::string_view(reinterpret_cast<const char*>(data), size), "a");
    } catch (const JobError&) {
        return 0;
    }
    const RecordedAction again = ParseActionJson(FormatActionJson(action), "again");
    if (!(again.descriptor == action.descriptor) || again.playInfo != action.playInfo ||
        again.eventClass != action.eventClass || again.eventId != action.eventId) {
        __builtin_trap();
    }
    return 0;
}
