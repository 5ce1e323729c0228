// A filter module's property list (resource "PIPL" 16000): header, then properties of vendor,
// key, id, length and data padded to 4 bytes. Four-character codes are stored little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltane::host {

constexpr uint16_t propertyListResourceId = 16000;
constexpr const char* propertyListResourceType = "PIPL";

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    std::vector<uint8_t> data; // as stored: padding included

    bool operator==(const PiplProperty&) const = default;
};

struct PropertyList {
    int16_t resourceVersion = 0;
    int32_t listVersion = 0;
    std::vector<PiplProperty> properties;

    // The first property with this key, or null.
    const PiplProperty* Find(uint32_t key) const;
};

// Raised for a malformed list or a module without one; what() says what is wrong and where.
class PropertyListError : public std::runtime_error {
public:
    explicit PropertyListError(const std::string& reason)
        : std::runtime_error(reason), reason_(reason) {}
    PropertyListError(const std::string& file, const std::string& reason)
        : std::runtime_error(file + ": " + reason), reason_(reason) {}
    // Why, without the file: for a caller that names the file as its user typed it.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Parses the resource bytes. Rejects a truncated header or property, a length that is not a
// multiple of 4, a negative count, and a count that does not match the properties present
// (bytes left over after the last counted property).
PropertyList ParsePropertyList(std::span<const uint8_t> bytes);

// The raw bytes of the file's PIPL 16000 resource (read from the file's bytes within bounds, never
// run).
std::vector<uint8_t> ReadPropertyListBytes(const std::filesystem::path& moduleFile);

// ReadPropertyListBytes, then ParsePropertyList; messages name the file.
PropertyList ReadPropertyList(const std::filesystem::path& moduleFile);

// Decoding of property data.
std::string FourCharText(uint32_t code);                                 // 'kind' -> "kind"
std::optional<std::string> PascalStringOf(const PiplProperty& property); // length byte + text
std::optional<std::string> CStringOf(const PiplProperty& property);      // zero-terminated
std::optional<uint32_t> UInt32Of(const PiplProperty& property, size_t offset = 0); // little-endian

} // namespace veltane::host
