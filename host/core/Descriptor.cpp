/*
 * Builds, searches and compares descriptors. The Add methods append without looking for the key,
 * so entries keep their order and a key may occur twice. The typed getters go through Find and
 * give nothing both for a missing key and for a value of another type.
 */
#include "host/core/Descriptor.h"

#include <algorithm>
#include <cstring>

namespace veltane::host {

uint32_t DescriptorEntry::TypeCode() const {
    // The cases follow the order of the alternatives in DescriptorValue, so reordering the variant
    // means reordering this switch.
    switch (value.index()) {
    case 0:
        return typeDouble;
    case 1:
        return typeEnumerated;
    case 2:
        return typeInteger;
    default:
        return typeBoolean;
    }
}

bool DescriptorEntry::operator==(const DescriptorEntry& other) const {
    // Equal indexes are what keeps the std::get below from throwing.
    if (key != other.key || value.index() != other.value.index()) {
        return false;
    }
    // Doubles compare by bits, so that a NaN entry equals itself.
    if (const auto* number = std::get_if<double>(&value)) {
        const double otherNumber = std::get<double>(other.value);
        // Comparing bits also tells 0.0 from -0.0, which == would call equal.
        return std::memcmp(number, &otherNumber, sizeof(double)) == 0;
    }
    return value == other.value;
}

Descriptor& Descriptor::AddDouble(uint32_t key, double value) {
    entries.push_back({key, value});
    return *this;
}

Descriptor& Descriptor::AddEnum(uint32_t key, uint32_t type, uint32_t code) {
    entries.push_back({key, EnumValue{type, code}});
    return *this;
}

Descriptor& Descriptor::AddInteger(uint32_t key, int32_t value) {
    entries.push_back({key, value});
    return *this;
}

Descriptor& Descriptor::AddBoolean(uint32_t key, bool value) {
    entries.push_back({key, value});
    return *this;
}

const DescriptorEntry* Descriptor::Find(uint32_t key) const {
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [key](const DescriptorEntry& entry) { return entry.key == key; });
    // The pointer leads into the vector, so a later Add may invalidate it.
    return found != entries.end() ? &*found : nullptr;
}

std::optional<double> Descriptor::DoubleAt(uint32_t key) const {
    const DescriptorEntry* entry = Find(key);
    // Nothing is converted: an integer entry gives no double.
    if (entry == nullptr || !std::holds_alternative<double>(entry->value)) {
        return std::nullopt;
    }
    return std::get<double>(entry->value);
}

std::optional<EnumValue> Descriptor::EnumAt(uint32_t key) const {
    const DescriptorEntry* entry = Find(key);
    if (entry == nullptr || !std::holds_alternative<EnumValue>(entry->value)) {
        return std::nullopt;
    }
    return std::get<EnumValue>(entry->value);
}

} // namespace veltane::host
