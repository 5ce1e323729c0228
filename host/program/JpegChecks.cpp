#include "host/program/JpegChecks.h"

#include "host/program/ImageBytes.h"

using namespace image_bytes;

namespace {

constexpr uint32_t codesPerTable = 256;

// A byte as the decoder reads it: past the end of the file it reads zeros.
uint8_t ByteAt(std::span<const uint8_t> bytes, size_t at) {
    return at < bytes.size() ? bytes[at] : 0;
}

// The tables of one DHT segment, read as the decoder reads them: a class and id byte, sixteen
// counts of codes by length, then the codes' values; as many tables as the segment's length
// leaves room for, the counts read on even where the file ends.
void CheckHuffmanSegment(std::span<const uint8_t> bytes, size_t at, int64_t length,
                         const std::string& name) {
    while (length > 0) {
        const uint8_t table = ByteAt(bytes, at);
        uint32_t codes = 0;
        for (size_t bits = 1; bits <= 16; ++bits) {
            codes += ByteAt(bytes, at + bits);
        }
        if (codes > codesPerTable) {
            Refuse(name, "the JPEG's Huffman table " + std::to_string(table & 15) + " declares " +
                             std::to_string(codes) + " codes; a table holds at most " +
                             std::to_string(codesPerTable));
        }
        at += 17 + codes;
        length -= int64_t(17 + codes);
    }
}

bool HasNoLength(uint8_t marker) {
    // A stuffed zero in coded data, the temporary marker and the restart markers.
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

// Every marker the decoder can come to, between and after the scans too (progressive files
// define tables before each scan): it skips bytes that are not markers, and so does this walk.
void CheckJpegTables(std::span<const uint8_t> bytes, const std::string& name) {
    constexpr uint8_t defineHuffmanTables = 0xC4;
    constexpr uint8_t endOfImage = 0xD9;
    size_t at = 2; // after the start-of-image marker
    while (at + 1 < bytes.size()) {
        const uint8_t marker = bytes[at + 1];
        if (bytes[at] != 0xFF || marker == 0xFF || HasNoLength(marker)) {
            at += bytes[at] == 0xFF && marker != 0xFF ? 2 : 1;
            continue;
        }
        if (marker == endOfImage || at + 4 > bytes.size()) {
            return;
        }
        const uint16_t length = BigEndian16(bytes, at + 2);
        if (marker == defineHuffmanTables) {
            CheckHuffmanSegment(bytes, at + 4, int64_t(length) - 2, name);
        }
        at += 2 + size_t(length);
    }
}
