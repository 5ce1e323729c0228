// Reading the header fields of image files and refusing damaged ones, for the format checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/program/JobError.h"

namespace image_bytes {

// The readers here do no range check: the caller must know that the bytes from `at` on exist, for
// instance through RequireHeader.
inline uint32_t BigEndian32(std::span<const uint8_t> bytes, size_t at) {
    // Each byte is widened before its shift, as a byte of 0x80 or more moved up 24 places would
    // not fit a signed int.
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
}

inline uint16_t BigEndian16(std::span<const uint8_t> bytes, size_t at) {
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

inline uint16_t LittleEndian16(std::span<const uint8_t> bytes, size_t at) {
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

inline uint32_t LittleEndian32(std::span<const uint8_t> bytes, size_t at) {
    // The low half comes first: the bytes 78 56 34 12 give 0x5678 and 0x1234, together 0x12345678.
    return uint32_t(LittleEndian16(bytes, at)) | uint32_t(LittleEndian16(bytes, at + 2)) << 16;
}

[[noreturn]] inline void Refuse(const std::string& name, const std::string& reason) {
    throw JobError("cannot read " + name + ": " + reason);
}

[[noreturn]] inline void RefuseRows(const std::string& name, int64_t declared, int64_t present) {
    Refuse(name, "truncated: " + std::to_string(declared) + " rows declared, " +
                     std::to_string(present) + " present");
}

inline void RequireHeader(std::span<const uint8_t> bytes, size_t size, const std::string& name,
                          const char* format) {
    if (bytes.size() < size) {
        Refuse(name, std::string("truncated: the ") + format + " header needs " +
                         std::to_string(size) + " bytes, the file has " +
                         std::to_string(bytes.size()));
    }
}

// Rows of `rowBytes` each from `offset` on: whole rows present, against the declared count.
inline void RequireRows(std::span<const uint8_t> bytes, uint64_t offset, uint64_t rowBytes,
                        int64_t rows, const std::string& name) {
    // An offset at or past the end counts as no bytes, because the unsigned subtraction would wrap
    // to a huge number.
    const uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    // Rows of no bytes are all present, which also avoids dividing by zero. Otherwise a part row
    // does not count: 946 bytes at 300 a row are 3 rows.
    const uint64_t present = rowBytes == 0 ? uint64_t(rows) : available / rowBytes;
    if (present < uint64_t(rows)) {
        RefuseRows(name, rows, int64_t(present));
    }
}

} // namespace image_bytes
