// Reads resources back out of the built module file, for comparison with hand-written bytes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace moduleresources {

// Every resource of the module is in US English.
constexpr WORD kLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The module file beside the test program.
std::string ModulePath();

// The module mapped as a resource image, without running its code; null when it cannot be had.
HMODULE ModuleImage();

// The bytes of one resource in kLanguage, or nothing when the module lacks it.
std::optional<std::string> ResourceBytes(LPCSTR type, LPCSTR name);

// Expected bytes are written as texts joined with these: single bytes, and little-endian
// integers.
std::string Bytes(std::initializer_list<uint8_t> bytes);
std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// Readable form of bytes for failure messages: hexadecimal pairs, printable text kept.
std::string Dump(const std::string& bytes);

uint16_t ReadLe16(const std::string& bytes, size_t offset);
uint32_t ReadLe32(const std::string& bytes, size_t offset);

} // namespace moduleresources
