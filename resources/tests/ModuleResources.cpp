/*
 * Copies resources out of the built module and converts between integers and little-endian bytes
 * for the tests. ResourceBytes gets the mapped file from ModuleImage, which finds it through
 * ModulePath, so a module that cannot be loaded looks the same as a missing resource.
 */
#include "resources/tests/ModuleResources.h"

#include <cstdio>

namespace moduleresources {

std::string ModulePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // Keeps the separator: C:\\out\\tests.exe becomes C:\\out\\. Without a separator npos + 1 is
    // 0, and the folder becomes empty.
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + VELTANE_RESOURCE_IMAGE;
}

HMODULE ModuleImage() {
    // Mapped once for the whole run and never unloaded, as the resource handles point into it.
    static const HMODULE image = LoadLibraryExA(
        ModulePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    return image;
}

std::optional<std::string> ResourceBytes(LPCSTR type, LPCSTR name) {
    const HMODULE image = ModuleImage();
    if (image == nullptr) {
        return std::nullopt;
    }
    // FindResourceExA takes the type before the name, the reverse of FindResourceA.
    const HRSRC resource = FindResourceExA(image, type, name, kLanguage);
    if (resource == nullptr) {
        return std::nullopt;
    }
    const HGLOBAL loaded = LoadResource(image, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return std::nullopt;
    }
    // The explicit size keeps zero bytes inside the resource.
    return std::string(static_cast<const char*>(data), SizeofResource(image, resource));
}

std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Le16(uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value) {
    return Le16(static_cast<uint16_t>(value & 0xFFFF)) + Le16(static_cast<uint16_t>(value >> 16));
}

std::string Dump(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        char pair[4];
        // A space is shown as 20, so that it cannot be confused with the padding: 'A' and a zero
        // byte give " A 00 ".
        if (byte > 0x20 && byte < 0x7F) {
            std::snprintf(pair, sizeof pair, " %c", byte);
        } else {
            std::snprintf(pair, sizeof pair, "%02X", byte);
        }
        out += pair;
        out += ' ';
    }
    return out;
}

uint16_t ReadLe16(const std::string& bytes, size_t offset) {
    // A read past the end yields all ones instead of failing, which a stored 0xFFFF yields too.
    if (offset + 2 > bytes.size()) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                 static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

uint32_t ReadLe32(const std::string& bytes, size_t offset) {
    // Checked here as well, so that a value cut in half gives all ones and not a mixture.
    if (offset + 4 > bytes.size()) {
        return 0xFFFFFFFF;
    }
    return ReadLe16(bytes, offset) | static_cast<uint32_t>(ReadLe16(bytes, offset + 2)) << 16;
}

} // namespace moduleresources
