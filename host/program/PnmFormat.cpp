/*
 * Turns Netpbm bytes into 8-bit images and writes images back as PAM. DecodePnm first has
 * ReadPnmLayout parse the header into a PnmLayout, sizes the pixel buffer from it, then lets the
 * kind digit pick one of four sample readers, which start at the layout's dataAt and fill the
 * buffer to its end. Header parsing and the plain readers share one cursor, passed by reference
 * and moved on by SkipBlanksAndComments and ReadNumber. Malformed input leaves through Refuse,
 * RefuseRows or the Require checks, so a reader that returns has filled each pixel.
 */
#include "host/program/PnmFormat.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "host/program/ImageBytes.h"

using namespace image_bytes;
using veltane::host::Image8;

namespace {

bool IsBlank(uint8_t byte) {
    // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
    return byte == ' ' || (byte >= 9 && byte <= 13);
}

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// Blanks and comments (from '#' to the end of the line) before the next token.
void SkipBlanksAndComments(std::span<const uint8_t> bytes, size_t& at) {
    // Loops because blanks and further comments may follow a comment. The line end that closes a
    // comment is left for the blank loop of the next round. On return `at` is at a token or equals
    // the size, never beyond it if it started within.
    for (;;) {
        while (at < bytes.size() && IsBlank(bytes[at])) {
            ++at;
        }
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
                ++at;
            }
            continue;
        }
        return;
    }
}

// A decimal number, capped far above any valid value so that it cannot overflow.
uint64_t ReadNumber(std::span<const uint8_t> bytes, size_t& at, const std::string& name) {
    SkipBlanksAndComments(bytes, at);
    if (at >= bytes.size() || !IsDigit(bytes[at])) {
        Refuse(name, "the PPM/PGM header is cut short or malformed");
    }
    uint64_t value = 0;
    while (at < bytes.size() && IsDigit(bytes[at])) {
        // The cap is applied after every digit, so the product stays near 10 x 2^40, well within
        // 64 bits. The remaining digits are still consumed, which leaves `at` behind the whole
        // number.
        value = std::min<uint64_t>(value * 10 + (bytes[at] - '0'), uint64_t(1) << 40);
        ++at;
    }
    return value;
}

// Zero is refused because Scaled divides by the maximum; 65535 is the most that the two bytes of a
// raw sample hold.
void RequireMaximum(uint64_t maximum, const std::string& name) {
    if (maximum < 1 || maximum > 65535) {
        Refuse(name, "the PPM/PGM header declares samples up to " +
                         std::to_string(std::min<uint64_t>(maximum, 0xFFFFFFFFu)) +
                         "; the format allows 1 to 65535");
    }
}

// PAM: lines of a keyword and its value up to ENDHDR.
PnmLayout ReadPamLayout(std::span<const uint8_t> bytes, const std::string& name) {
    PnmLayout layout;
    layout.kind = '7';
    std::map<std::string, std::string> fields;
    std::string tupleType;
    size_t at = 2;
    for (;;) {
        // Empty lines and comment lines between the fields vanish here, so each line starts with
        // its keyword.
        SkipBlanksAndComments(bytes, at);
        const size_t lineEnd =
            size_t(std::find(bytes.begin() + at, bytes.end(), uint8_t('\n')) - bytes.begin());
        // A last line without a line feed is refused too, even ENDHDR, since the samples start
        // right after that line feed.
        if (at >= bytes.size() || lineEnd >= bytes.size()) {
            Refuse(name, "the PAM header ends before its ENDHDR line");
        }
        std::string line(bytes.begin() + at, bytes.begin() + lineEnd);
        // Trailing blanks include the carriage return of a CR LF line end: "WIDTH 640\r" becomes
        // "WIDTH 640".
        while (!line.empty() && IsBlank(uint8_t(line.back()))) {
            line.pop_back();
        }
        at = lineEnd + 1;
        const size_t blank = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, blank);
        std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        // With several blanks after the keyword, the value still holds all but the first; they go
        // here. A value of blanks alone, or none, ends up empty.
        value.erase(0, value.find_first_not_of(" \t"));
        if (keyword == "ENDHDR") {
            break;
        }
        if (keyword == "TUPLTYPE") {
            // Repeated TUPLTYPE lines add up, joined by a space, whereas a repeated WIDTH, HEIGHT,
            // DEPTH or MAXVAL line replaces the earlier value.
            tupleType += (tupleType.empty() ? "" : " ") + value;
        } else if (keyword == "WIDTH" || keyword == "HEIGHT" || keyword == "DEPTH" ||
                   keyword == "MAXVAL") {
            fields[keyword] = value;
        } else {
            Refuse(name, "the PAM header has an unknown line '" + line.substr(0, 40) + "'");
        }
    }
    // Parses a collected field with ReadNumber and then demands that the whole text was used:
    // "12x" stops at position 2 of 3 and is refused.
    const auto field = [&](const char* keyword) -> uint64_t {
        const auto found = fields.find(keyword);
        if (found == fields.end()) {
            Refuse(name, std::string("the PAM header has no ") + keyword + " line");
        }
        const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(found->second.data()),
                                            found->second.size());
        size_t position = 0;
        const uint64_t value = ReadNumber(text, position, name);
        if (position != text.size()) {
            Refuse(name, std::string("the PAM header's ") + keyword + " is not a number");
        }
        return value;
    };
    layout.declared.width = int64_t(field("WIDTH"));
    layout.declared.height = int64_t(field("HEIGHT"));
    const uint64_t depth = field("DEPTH");
    const uint64_t maximum = field("MAXVAL");
    // Must come before the narrowing to 32 bits: a number capped at 2^40 would turn into 0 there
    // and pass for a small maximum.
    RequireMaximum(maximum, name);
    layout.maximum = uint32_t(maximum);
    if (depth < 1 || depth > uint64_t(maximumImagePlanes)) {
        Refuse(name, "the PAM file has " + std::to_string(depth) + " planes; the host reads 1 to " +
                         std::to_string(maximumImagePlanes));
    }
    if (!tupleType.empty()) {
        const std::optional<PamTupleKind> known = PlaneKindOfTupleType(tupleType);
        if (!known) {
            Refuse(name, "the PAM tuple type " + tupleType +
                             " is not one the host reads (GRAYSCALE, RGB, CMYK, LAB or DUOTONE, "
                             "each also with _ALPHA, MULTICHANNEL, BLACKANDWHITE or "
                             "BLACKANDWHITE_ALPHA)");
        }
        // A kind with 0 colour planes fixes no count and takes the declared depth as it is.
        // Otherwise colour planes plus alpha must equal the depth: 4 colour planes with alpha need
        // a depth of 5.
        const int32_t colour = TraitsOf(known->kind).colourPlanes;
        if (colour != 0 && uint64_t(colour + (known->alpha ? 1 : 0)) != depth) {
            Refuse(name, "the PAM tuple type " + tupleType + " has " +
                             std::to_string(colour + (known->alpha ? 1 : 0)) +
                             " planes, but the header declares " + std::to_string(depth));
        }
        layout.planeKind = known->kind;
    } else if (depth > 4) {
        // Planes of no named kind, more than grey or RGB with alpha have: channels of their own.
        layout.planeKind = PlaneKind::multichannel;
    }
    layout.declared.channels = int32_t(depth);
    // `at` already stands behind the line feed of ENDHDR, so nothing more is skipped, unlike in
    // the other formats.
    layout.dataAt = at;
    return layout;
}

// Rounds to nearest in integers, halves upwards: 1 of 2 gives (510 + 2) / 4 = 128, and the maximum
// itself gives 255. The value must not exceed the maximum, or the result would wrap in 8 bits; the
// readers check that first.
uint8_t Scaled(uint32_t value, uint32_t maximum) {
    return uint8_t((uint64_t(value) * 510 + maximum) / (uint64_t(maximum) * 2));
}

[[noreturn]] void RefuseSample(const std::string& name, uint64_t value, const PnmLayout& layout) {
    Refuse(name, "a sample of " + std::to_string(value) + " exceeds the maximum of " +
                     std::to_string(layout.maximum) + " that the header declares");
}

// P1: one digit per pixel, 1 black, blanks between them optional.
void ReadPlainBitmap(std::span<const uint8_t> bytes, const PnmLayout& layout,
                     const std::string& name, Image8& image) {
    size_t at = size_t(layout.dataAt);
    for (size_t index = 0; index < image.pixels.size(); ++index) {
        SkipBlanksAndComments(bytes, at);
        if (at >= bytes.size()) {
            // The index divided by the width is the number of whole rows read: running out at
            // pixel 7 of a 3 wide image reports 2.
            RefuseRows(name, layout.declared.height, int64_t(index / size_t(image.width)));
        }
        if (bytes[at] != '0' && bytes[at] != '1') {
            Refuse(name, "the plain PBM data holds something other than 0 and 1");
        }
        // Exactly one byte is taken per pixel, so "0110" gives four pixels; ReadNumber would take
        // it as one number.
        image.pixels[index] = bytes[at++] == '1' ? 0 : 255;
    }
}

// P2, P3: decimal samples separated by blanks.
void ReadPlainSamples(std::span<const uint8_t> bytes, const PnmLayout& layout,
                      const std::string& name, Image8& image) {
    size_t at = size_t(layout.dataAt);
    const size_t rowSamples = size_t(image.RowBytes());
    for (size_t index = 0; index < image.pixels.size(); ++index) {
        SkipBlanksAndComments(bytes, at);
        if (at >= bytes.size()) {
            RefuseRows(name, layout.declared.height, int64_t(index / rowSamples));
        }
        // Tested ahead of ReadNumber, which would otherwise blame the header for bad data.
        if (!IsDigit(bytes[at])) {
            Refuse(name, "the plain PPM/PGM data holds something other than numbers");
        }
        const uint64_t value = ReadNumber(bytes, at, name);
        // Compared in 64 bits before narrowing; a number that hit the cap is still above every
        // allowed maximum and is refused.
        if (value > layout.maximum) {
            RefuseSample(name, value, layout);
        }
        image.pixels[index] = Scaled(uint32_t(value), layout.maximum);
    }
}

// P4: rows of bits, each row padded to whole bytes, 1 black.
void ReadRawBitmap(std::span<const uint8_t> bytes, const PnmLayout& layout, const std::string& name,
                   Image8& image) {
    // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, and the last 6 bits are
    // padding that the loop never reads.
    const uint64_t rowBytes = (uint64_t(image.width) + 7) / 8;
    // Has to precede the loops, which index the row without bounds checks of their own.
    RequireRows(bytes, layout.dataAt, rowBytes, layout.declared.height, name);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* const row = bytes.data() + layout.dataAt + uint64_t(y) * rowBytes;
        for (int32_t x = 0; x < image.width; ++x) {
            // The leftmost pixel is the highest bit: x = 9 reads bit 6 of byte 1.
            const bool black = (row[x / 8] >> (7 - x % 8)) & 1;
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = black ? 0 : 255;
        }
    }
}

// P5, P6, P7: binary samples of one byte, or two (most significant first) above 255.
void ReadRawSamples(std::span<const uint8_t> bytes, const PnmLayout& layout,
                    const std::string& name, Image8& image) {
    const uint64_t sampleBytes = layout.maximum > 255 ? 2 : 1;
    RequireRows(bytes, layout.dataAt, uint64_t(image.RowBytes()) * sampleBytes,
                layout.declared.height, name);
    const uint8_t* const data = bytes.data() + layout.dataAt;
    // One table for every possible sample keeps the division out of the loop.
    std::vector<uint8_t> scaled(size_t(layout.maximum) + 1);
    for (uint32_t value = 0; value <= layout.maximum; ++value) {
        scaled[value] = Scaled(value, layout.maximum);
    }
    for (size_t index = 0; index < image.pixels.size(); ++index) {
        // Bytes 0x01 0x2C make 256 + 44 = 300.
        const uint32_t value =
            sampleBytes == 2 ? uint32_t(data[index * 2]) << 8 | data[index * 2 + 1] : data[index];
        // The table ends at the maximum, so a larger value must be refused before it is used as an
        // index.
        if (value > layout.maximum) {
            RefuseSample(name, value, layout);
        }
        image.pixels[index] = scaled[value];
    }
}

} // namespace

PnmLayout ReadPnmLayout(std::span<const uint8_t> bytes, const std::string& name) {
    RequireHeader(bytes, 3, name, "PPM/PGM");
    if (bytes[1] == '7') {
        return ReadPamLayout(bytes, name);
    }
    PnmLayout layout;
    layout.kind = char(bytes[1]);
    size_t at = 2;
    layout.declared.width = int64_t(ReadNumber(bytes, at, name));
    layout.declared.height = int64_t(ReadNumber(bytes, at, name));
    const bool bitmap = layout.kind == '1' || layout.kind == '4';
    // Bitmap headers carry no maximum; reading one would swallow the first pixels of a P1 file.
    const uint64_t maximum = bitmap ? 1 : ReadNumber(bytes, at, name);
    RequireMaximum(maximum, name);
    layout.maximum = uint32_t(maximum);
    layout.declared.channels = layout.kind == '3' || layout.kind == '6' ? 3 : 1;
    // For "P5 2 1 255" and a line feed, `at` is 10 and the data starts at 11. Only one byte is
    // skipped because a raw sample may itself look like a blank.
    layout.dataAt = at + 1; // one blank ends the header
    return layout;
}

Image8 DecodePnm(std::span<const uint8_t> bytes, const std::string& name, bool& reduced,
                 std::optional<PlaneKind>* planeKind) {
    const PnmLayout layout = ReadPnmLayout(bytes, name);
    Image8 image;
    image.width = int32_t(layout.declared.width);
    image.height = int32_t(layout.declared.height);
    image.planes = layout.declared.channels;
    // The readers take their sample count from this size, so it must be set before the switch.
    image.pixels.resize(size_t(image.RowBytes()) * size_t(image.height));
    switch (layout.kind) {
    case '1':
        ReadPlainBitmap(bytes, layout, name, image);
        break;
    case '2':
    case '3':
        ReadPlainSamples(bytes, layout, name, image);
        break;
    case '4':
        ReadRawBitmap(bytes, layout, name, image);
        break;
    default:
        ReadRawSamples(bytes, layout, name, image);
        break;
    }
    // Depends on the maximum, not on the kind: a plain P2 file with a maximum of 1023 counts as
    // reduced as well.
    reduced = layout.maximum > 255;
    if (planeKind != nullptr) {
        *planeKind = layout.planeKind;
    }
    return image;
}

// With MAXVAL 255 a sample is one byte, so the pixels are copied unchanged right behind the
// header. The tuple type goes in verbatim and must be a single line, as a line feed in it would
// start another header line.
std::vector<uint8_t> EncodePam(const Image8& image, const std::string& tupleType) {
    const std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                               std::to_string(image.height) + "\nDEPTH " +
                               std::to_string(image.planes) + "\nMAXVAL 255\nTUPLTYPE " +
                               tupleType + "\nENDHDR\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}
