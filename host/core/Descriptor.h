// A scripting descriptor as the host holds it: an ordered list of keyed, typed values. Plain
// data, without the host's records, so that readers of outside files build anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "contract/Vocabulary.h"

namespace veltane::host {

constexpr uint32_t typeDouble = FourCharCode("doub");
constexpr uint32_t typeEnumerated = FourCharCode("enum");
constexpr uint32_t typeInteger = FourCharCode("long");
constexpr uint32_t typeBoolean = FourCharCode("bool");

struct EnumValue {
    uint32_t type = 0;
    uint32_t code = 0;
    bool operator==(const EnumValue&) const = default;
};

// 'doub', 'enum', 'long', 'bool'.
using DescriptorValue = std::variant<double, EnumValue, int32_t, bool>;

struct DescriptorEntry {
    uint32_t key = 0;
    DescriptorValue value;

    uint32_t TypeCode() const;
    bool operator==(const DescriptorEntry&) const;
};

struct Descriptor {
    std::vector<DescriptorEntry> entries;

    Descriptor& AddDouble(uint32_t key, double value);
    Descriptor& AddEnum(uint32_t key, uint32_t type, uint32_t code);
    Descriptor& AddInteger(uint32_t key, int32_t value);
    Descriptor& AddBoolean(uint32_t key, bool value);

    const DescriptorEntry* Find(uint32_t key) const; // the first entry with the key
    std::optional<double> DoubleAt(uint32_t key) const;
    std::optional<EnumValue> EnumAt(uint32_t key) const;

    bool operator==(const Descriptor&) const = default;
};

} // namespace veltane::host
