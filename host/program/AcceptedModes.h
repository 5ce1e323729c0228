// The image modes a filter module accepts, as its 'mode' property encodes them: the first two
// bytes as a big-endian 16-bit value, mode n accepted when bit 15 - n is set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class AcceptedModes {
public:
    explicit AcceptedModes(uint16_t bits) : bits_(bits) {}

    bool Accepts(int32_t mode) const {
        return mode >= 0 && mode <= 15 && (bits_ & (0x8000u >> mode)) != 0;
    }
    std::vector<int32_t> List() const;

private:
    uint16_t bits_;
};

// Null when the property holds fewer than two bytes.
std::optional<AcceptedModes> DecodeAcceptedModes(std::span<const uint8_t> data);
