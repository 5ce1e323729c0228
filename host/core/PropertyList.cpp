#include "host/core/PropertyList.h"

#include <algorithm>

#include "host/core/ModuleResources.h"
#include "host/core/PrintableText.h"

namespace veltane::host {

namespace {

constexpr size_t headerBytes = 10; // 16-bit resource version, 32-bit list version, 32-bit count
constexpr size_t propertyHeaderBytes = 16; // vendor, key, id, length

uint32_t ReadUInt32(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

std::string Describe(size_t index, uint32_t key) {
    return "property " + std::to_string(index + 1) + " ('" + FourCharText(key) + "')";
}

} // namespace

const PiplProperty* PropertyList::Find(uint32_t key) const {
    const auto found =
        std::find_if(properties.begin(), properties.end(),
                     [key](const PiplProperty& property) { return property.key == key; });
    return found != properties.end() ? &*found : nullptr;
}

PropertyList ParsePropertyList(std::span<const uint8_t> bytes) {
    if (bytes.size() < headerBytes) {
        throw PropertyListError("property list truncated: " + std::to_string(bytes.size()) +
                                " bytes, the header alone needs " + std::to_string(headerBytes));
    }
    PropertyList list;
    list.resourceVersion = int16_t(uint16_t(bytes[0] | (bytes[1] << 8)));
    list.listVersion = int32_t(ReadUInt32(bytes, 2));
    const int32_t count = int32_t(ReadUInt32(bytes, 6));
    if (count < 0) {
        throw PropertyListError("property list has a negative property count (" +
                                std::to_string(count) + ")");
    }
    size_t at = headerBytes;
    for (int32_t index = 0; index < count; ++index) {
        if (bytes.size() - at < propertyHeaderBytes) {
            throw PropertyListError("property list truncated: the header says " +
                                    std::to_string(count) + " properties, but property " +
                                    std::to_string(index + 1) + " at byte " + std::to_string(at) +
                                    " has only " + std::to_string(bytes.size() - at) +
                                    " of its 16 header bytes");
        }
        PiplProperty property;
        property.vendor = ReadUInt32(bytes, at);
        property.key = ReadUInt32(bytes, at + 4);
        property.id = int32_t(ReadUInt32(bytes, at + 8));
        const uint32_t length = ReadUInt32(bytes, at + 12);
        at += propertyHeaderBytes;
        if (length % 4 != 0) {
            throw PropertyListError(
                "property list malformed: " + Describe(size_t(index), property.key) +
                " has length " + std::to_string(length) +
                ", which is not padded to a multiple of 4");
        }
        if (length > bytes.size() - at) {
            throw PropertyListError(
                "property list truncated: " + Describe(size_t(index), property.key) + " needs " +
                std::to_string(length) + " data bytes, only " + std::to_string(bytes.size() - at) +
                " remain");
        }
        property.data.assign(bytes.begin() + std::ptrdiff_t(at),
                             bytes.begin() + std::ptrdiff_t(at + length));
        at += length;
        list.properties.push_back(std::move(property));
    }
    if (at != bytes.size()) {
        throw PropertyListError("property list malformed: the header says " +
                                std::to_string(count) + " properties, but " +
                                std::to_string(bytes.size() - at) +
                                " bytes follow the last of them");
    }
    return list;
}

std::vector<uint8_t> ReadPropertyListBytes(const std::filesystem::path& moduleFile) {
    std::optional<std::span<const uint8_t>> found;
    std::vector<uint8_t> file;
    try {
        file = ReadModuleFile(moduleFile);
        found = FindModuleResource(file, propertyListResourceType, propertyListResourceId);
    } catch (const ModuleFileError& error) {
        throw PropertyListError(ShownFileName(moduleFile), error.what());
    }
    if (!found) {
        throw PropertyListError(ShownFileName(moduleFile),
                                "it has no property list (resource PIPL " +
                                    std::to_string(propertyListResourceId) + ")");
    }
    return std::vector<uint8_t>(found->begin(), found->end());
}

PropertyList ReadPropertyList(const std::filesystem::path& moduleFile) {
    const std::vector<uint8_t> bytes = ReadPropertyListBytes(moduleFile);
    try {
        return ParsePropertyList(bytes);
    } catch (const PropertyListError& error) {
        throw PropertyListError(ShownFileName(moduleFile), error.Reason());
    }
}

std::string FourCharText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char character = char((code >> shift) & 0xFF);
        text += (character >= 0x20 && character < 0x7F) ? character : '?';
    }
    return text;
}

std::optional<std::string> PascalStringOf(const PiplProperty& property) {
    if (property.data.empty() || size_t(property.data[0]) + 1 > property.data.size()) {
        return std::nullopt;
    }
    return std::string(property.data.begin() + 1, property.data.begin() + 1 + property.data[0]);
}

std::optional<std::string> CStringOf(const PiplProperty& property) {
    const auto end = std::find(property.data.begin(), property.data.end(), uint8_t(0));
    if (end == property.data.end()) {
        return std::nullopt;
    }
    return std::string(property.data.begin(), end);
}

std::optional<uint32_t> UInt32Of(const PiplProperty& property, size_t offset) {
    if (offset > property.data.size() || property.data.size() - offset < 4) {
        return std::nullopt;
    }
    return ReadUInt32(property.data, offset);
}

} // namespace veltane::host
