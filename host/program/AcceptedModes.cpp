/*
 * Turns the leading two property bytes into a set of modes and lists it in ascending order.
 */
#include "host/program/AcceptedModes.h"

std::vector<int32_t> AcceptedModes::List() const {
    std::vector<int32_t> modes;
    for (int32_t mode = 0; mode <= 15; ++mode) {
        if (Accepts(mode)) {
            modes.push_back(mode);
        }
    }
    return modes;
}

std::optional<AcceptedModes> DecodeAcceptedModes(std::span<const uint8_t> data) {
    if (data.size() < 2) {
        return std::nullopt;
    }
    // Bytes 0x50 0x00 give modes 1 and 3.
    return AcceptedModes(static_cast<uint16_t>((data[0] << 8) | data[1]));
}
