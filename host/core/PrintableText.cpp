#include "host/core/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace veltane::host {

namespace {

// The length of the well-formed UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF) and its code point; 0 when the bytes there are not one.
size_t SequenceAt(std::string_view text, size_t at, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return uint8_t(text[at + i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return codePoint < lowest || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

bool NeedsEscape(uint32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool reordering = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                            c == 0x200E || c == 0x200F || c == 0x061C;
    const bool lineBreaking = c == 0x2028 || c == 0x2029;
    return control || reordering || lineBreaking;
}

std::string Escape(const char* format, uint32_t value) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, format, unsigned(value));
    return buffer;
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t c = 0;
        const size_t length = SequenceAt(text, at, c);
        if (length == 0) {
            printable += Escape("\\x%02X", uint8_t(text[at]));
            ++at;
            continue;
        }
        if (c == '\\') {
            printable += "\\\\";
        } else if (c == '\t') {
            printable += "\\t";
        } else if (c == '\n') {
            printable += "\\n";
        } else if (c == '\r') {
            printable += "\\r";
        } else if (c < 0x80 && NeedsEscape(c)) {
            printable += Escape("\\x%02X", c);
        } else if (NeedsEscape(c)) {
            printable += Escape("\\u%04X", c);
        } else {
            printable.append(text.substr(at, length));
        }
        at += length;
    }
    return printable;
}

std::string ShownFileName(const std::filesystem::path& file) {
    const std::u8string name = file.filename().u8string();
    return PrintableText(std::string(name.begin(), name.end()));
}

} // namespace veltane::host
