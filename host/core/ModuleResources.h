// Resources of a module file read from its bytes, every offset and size checked against the file
// before it is used: the files come from folders anyone may have filled, and the system's own
// resource functions trust the directory they find.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace veltane::host {

// The file is not a well-formed module, or its resource directory points outside the file;
// what() says what and where.
class ModuleFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data of the resource of the named type (such as "PIPL", compared without regard to letter
// case) and numeric id, in its first language; null when the file holds no such resource.
// Throws ModuleFileError for a malformed file.
std::optional<std::span<const uint8_t>> FindModuleResource(std::span<const uint8_t> file,
                                                           std::string_view typeName, uint16_t id);

// The whole module file, of at most maximumModuleFileBytes; throws ModuleFileError.
constexpr uint64_t maximumModuleFileBytes = 64u << 20;
std::vector<uint8_t> ReadModuleFile(const std::filesystem::path& file);

} // namespace veltane::host
