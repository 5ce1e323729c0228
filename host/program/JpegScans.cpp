#include "host/program/JpegScans.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "host/program/ImageBytes.h"

using namespace image_bytes;

namespace {

constexpr int fastBits = 9;

// Canonical Huffman decoding as the standard builds it from the sixteen counts, the codes of up to
// nine bits looked up at once.
struct HuffmanTable {
    bool defined = false; // by a DHT segment before the scan
    bool usable = false;
    std::array<int32_t, 18> maxCode{}; // the largest code of each length, -1 for none
    std::array<int32_t, 17> valueOffset{};
    std::array<uint8_t, 256> values{};
    std::array<uint16_t, 1 << fastBits> fast{}; // length << 8 | value; 0 for longer codes
    // For the coefficients whose code and magnitude bits fit in the look-up together: the bits
    // they take and how far they move through the block (the run and the coefficient).
    std::array<uint8_t, 1 << fastBits> acBits{};
    std::array<uint8_t, 1 << fastBits> acAdvance{};
};

// A table the decoder would refuse (more codes of a length than the length can hold) stays
// unusable, and so do the scans that name it.
HuffmanTable BuildTable(std::span<const uint8_t> counts, std::span<const uint8_t> values) {
    HuffmanTable table;
    std::copy(values.begin(), values.end(), table.values.begin());
    int32_t code = 0;
    int32_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        table.valueOffset[size_t(length)] = index - code;
        table.maxCode[size_t(length)] = -1;
        for (int n = 0; n < counts[size_t(length - 1)]; ++n, ++code, ++index) {
            if (code >= (1 << length)) {
                return HuffmanTable{};
            }
            if (length <= fastBits) {
                const int shift = fastBits - length;
                const uint16_t entry = uint16_t(length << 8 | table.values[size_t(index)]);
                std::fill(table.fast.begin() + (code << shift),
                          table.fast.begin() + ((code + 1) << shift), entry);
            }
            table.maxCode[size_t(length)] = code;
        }
        code <<= 1;
    }
    table.maxCode[17] = std::numeric_limits<int32_t>::max();
    for (size_t prefix = 0; prefix < table.fast.size(); ++prefix) {
        const int length = table.fast[prefix] >> 8;
        const int runSize = table.fast[prefix] & 0xFF;
        if (length > 0 && (runSize & 15) != 0 && length + (runSize & 15) <= fastBits) {
            table.acBits[prefix] = uint8_t(length + (runSize & 15));
            table.acAdvance[prefix] = uint8_t((runSize >> 4) + 1);
        }
    }
    table.usable = true;
    return table;
}

// The bits of coded data, as the decoder takes them: a stuffed zero after 0xFF is dropped, and
// at a marker or the end of the file the data stops and zero bits follow.
class BitReader {
public:
    BitReader(std::span<const uint8_t> bytes, size_t at) : bytes_(bytes), at_(at) {}

    uint32_t Peek(int count) {
        if (count_ < count) {
            Fill();
        }
        return uint32_t(buffer_ >> (64 - count));
    }
    void Skip(int count) {
        if (count_ < count) {
            Fill();
        }
        buffer_ <<= count;
        count_ -= count;
        consumed_ += uint64_t(count);
    }
    // More bits taken than the data holds.
    bool Overrun() const { return consumed_ > dataBits_; }
    bool Stopped() const { return stopped_; }
    // Where the data stopped: the marker's first 0xFF, or the end of the file.
    size_t StopAt() const { return at_; }
    uint8_t Marker() const { return marker_; }
    uint64_t Unconsumed() const { return dataBits_ - std::min(consumed_, dataBits_); }
    // Reads on as far as the buffer holds or the data goes.
    void ReadAhead() { Fill(); }
    // On after a restart marker, with an empty buffer.
    void Restart() {
        at_ += 2;
        stopped_ = false;
        marker_ = 0;
        buffer_ = 0;
        count_ = 0;
        consumed_ = 0;
        dataBits_ = 0;
    }

private:
    void Fill() {
        while (count_ <= 56) {
            uint8_t byte = 0;
            if (!stopped_) {
                byte = NextByte();
            }
            buffer_ |= uint64_t(byte) << (56 - count_);
            count_ += 8;
        }
    }
    uint8_t NextByte() {
        if (at_ >= bytes_.size()) {
            stopped_ = true;
            return 0;
        }
        if (bytes_[at_] != 0xFF) {
            dataBits_ += 8;
            return bytes_[at_++];
        }
        // Fill bytes may precede what follows 0xFF.
        size_t next = at_ + 1;
        while (next < bytes_.size() && bytes_[next] == 0xFF) {
            ++next;
        }
        if (next < bytes_.size() && bytes_[next] == 0x00) {
            at_ = next + 1;
            dataBits_ += 8;
            return 0xFF;
        }
        stopped_ = true;
        at_ = next - 1;
        marker_ = next < bytes_.size() ? bytes_[next] : 0;
        return 0;
    }

    std::span<const uint8_t> bytes_;
    size_t at_;
    uint64_t buffer_ = 0;
    int count_ = 0;
    bool stopped_ = false;
    uint8_t marker_ = 0;
    uint64_t consumed_ = 0;
    uint64_t dataBits_ = 0;
};

int Decode(const HuffmanTable& table, BitReader& reader) {
    if (const uint16_t entry = table.fast[reader.Peek(fastBits)]) {
        reader.Skip(entry >> 8);
        return entry & 0xFF;
    }
    for (int length = fastBits + 1; length <= 16; ++length) {
        const int32_t code = int32_t(reader.Peek(length));
        if (code <= table.maxCode[size_t(length)]) {
            reader.Skip(length);
            return table.values[size_t(code + table.valueOffset[size_t(length)])];
        }
    }
    return -1;
}

// What a scan codes of each block: all of it (sequential), or in a progressive file the DC
// coefficients the first time or a bit more of them, or a band of AC coefficients the first time.
// Refining AC coefficients takes bits by what every scan before coded, so it is not walked.
struct ScanCoding {
    enum class Kind { sequential, dcFirst, dcRefinement, acFirst, acRefinement };
    Kind kind = Kind::sequential;
    int spectralStart = 0;
    int spectralEnd = 63;
    uint32_t bandEndRun = 0; // blocks left that an end-of-band run covers
};

bool SkipDc(const HuffmanTable& dc, BitReader& reader) {
    const int magnitude = Decode(dc, reader);
    if (magnitude < 0 || magnitude > 15) {
        return false;
    }
    reader.Skip(magnitude);
    return true;
}

// The AC coefficients from `k` to `end`; a run of zeros may end the band early.
bool SkipAc(const HuffmanTable& ac, BitReader& reader, int k, int end, ScanCoding& coding) {
    while (k <= end) {
        const uint32_t prefix = reader.Peek(fastBits);
        if (ac.acBits[prefix] != 0) {
            reader.Skip(ac.acBits[prefix]);
            k += ac.acAdvance[prefix];
            continue;
        }
        const int runSize = Decode(ac, reader);
        if (runSize < 0) {
            return false;
        }
        const int run = runSize >> 4;
        const int size = runSize & 15;
        if (size != 0) {
            k += run + 1;
            reader.Skip(size);
        } else if (run == 15) {
            k += 16;
        } else {
            // The end of the block; in a progressive band, of as many more blocks as the run
            // says.
            if (coding.kind == ScanCoding::Kind::acFirst) {
                coding.bandEndRun = (1u << run) - 1;
                if (run != 0) {
                    coding.bandEndRun += reader.Peek(run);
                    reader.Skip(run);
                }
            }
            break;
        }
    }
    return true;
}

// One block's coefficients skipped over: false where the decoder would refuse the data.
bool SkipBlock(const HuffmanTable& dc, const HuffmanTable& ac, BitReader& reader,
               ScanCoding& coding) {
    switch (coding.kind) {
    case ScanCoding::Kind::sequential:
        return SkipDc(dc, reader) && SkipAc(ac, reader, 1, 63, coding);
    case ScanCoding::Kind::dcFirst:
        return SkipDc(dc, reader);
    case ScanCoding::Kind::dcRefinement:
        reader.Skip(1);
        return true;
    case ScanCoding::Kind::acFirst:
        if (coding.bandEndRun != 0) {
            --coding.bandEndRun;
            return true;
        }
        return SkipAc(ac, reader, coding.spectralStart, coding.spectralEnd, coding);
    case ScanCoding::Kind::acRefinement:
        break;
    }
    return false;
}

struct FrameComponent {
    uint8_t id = 0;
    int h = 1;
    int v = 1;
};

struct Frame {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<FrameComponent> components;
    int hMax = 1;
    int vMax = 1;
};

struct ScanComponent {
    int h = 1;
    int v = 1;
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
};

int64_t CeilDiv(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

[[noreturn]] void RefuseTruncated(const std::string& name) {
    Refuse(name, "truncated: the JPEG data ends early");
}

// Walks one scan's data from `at`; returns where the data stopped, or nothing where the decoder
// would refuse the data itself.
std::optional<size_t> WalkScan(std::span<const uint8_t> bytes, size_t at, const Frame& frame,
                               const std::vector<ScanComponent>& scan, ScanCoding coding,
                               uint32_t interval, const std::string& name) {
    // One component alone is coded block by block over its own size; several are interleaved
    // in MCUs of each one's sampling factors.
    int64_t mcus = 0;
    if (scan.size() == 1) {
        const int64_t width = CeilDiv(frame.width * scan[0].h, frame.hMax);
        const int64_t height = CeilDiv(frame.height * scan[0].v, frame.vMax);
        mcus = CeilDiv(width, 8) * CeilDiv(height, 8);
    } else {
        mcus = CeilDiv(frame.width, 8 * int64_t(frame.hMax)) *
               CeilDiv(frame.height, 8 * int64_t(frame.vMax));
    }
    BitReader reader(bytes, at);
    for (int64_t mcu = 0; mcu < mcus; ++mcu) {
        for (const ScanComponent& component : scan) {
            const int blocks = scan.size() == 1 ? 1 : component.h * component.v;
            for (int block = 0; block < blocks; ++block) {
                if (!SkipBlock(*component.dc, *component.ac, reader, coding)) {
                    return std::nullopt;
                }
            }
        }
        if (reader.Stopped() && reader.Overrun()) {
            RefuseTruncated(name);
        }
        const bool intervalEnds = interval != 0 && (mcu + 1) % interval == 0 && mcu + 1 < mcus;
        if (intervalEnds) {
            // The restart marker follows the interval's last byte, after nothing but padding.
            reader.ReadAhead();
            if (!reader.Stopped() || reader.Unconsumed() >= 8) {
                Refuse(name, "the JPEG data lacks the restart marker after " +
                                 std::to_string(mcu + 1) + " of its " + std::to_string(mcus) +
                                 " MCUs");
            }
            if (reader.Marker() < 0xD0 || reader.Marker() > 0xD7) {
                RefuseTruncated(name);
            }
            reader.Restart();
            coding.bandEndRun = 0;
        }
    }
    if (reader.Overrun()) {
        RefuseTruncated(name);
    }
    reader.ReadAhead();
    return reader.StopAt();
}

bool IsSequentialHuffmanFrame(uint8_t marker) {
    return marker == 0xC0 || marker == 0xC1;
}

bool IsProgressiveHuffmanFrame(uint8_t marker) {
    return marker == 0xC2;
}

bool IsOtherFrame(uint8_t marker) {
    return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<Frame> ReadFrame(std::span<const uint8_t> segment) {
    if (segment.size() < 6) {
        return std::nullopt;
    }
    Frame frame;
    frame.height = BigEndian16(segment, 1);
    frame.width = BigEndian16(segment, 3);
    const size_t count = segment[5];
    if (count < 1 || count > 4 || segment.size() < 6 + 3 * count) {
        return std::nullopt;
    }
    for (size_t index = 0; index < count; ++index) {
        const uint8_t sampling = segment[6 + 3 * index + 1];
        FrameComponent component{segment[6 + 3 * index], sampling >> 4, sampling & 15};
        if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4) {
            return std::nullopt;
        }
        frame.hMax = std::max(frame.hMax, component.h);
        frame.vMax = std::max(frame.vMax, component.v);
        frame.components.push_back(component);
    }
    return frame;
}

void ReadTables(std::span<const uint8_t> segment, std::array<HuffmanTable, 8>& tables) {
    size_t at = 0;
    while (at + 17 <= segment.size()) {
        const uint8_t kind = segment[at];
        const std::span<const uint8_t> counts = segment.subspan(at + 1, 16);
        size_t codes = 0;
        for (const uint8_t count : counts) {
            codes += count;
        }
        if (kind >> 4 > 1 || (kind & 15) > 3 || codes > 256 || segment.size() - at - 17 < codes) {
            return; // the decoder refuses the segment
        }
        HuffmanTable& table = tables[size_t((kind >> 4) * 4 + (kind & 15))];
        table = BuildTable(counts, segment.subspan(at + 17, codes));
        table.defined = true;
        at += 17 + codes;
    }
}

// The decoder would take a table the file never defines from memory it never set.
[[noreturn]] void RefuseUndefinedTable(const char* kind, int id, const std::string& name) {
    Refuse(name, std::string("a scan of the JPEG uses ") + kind + " Huffman table " +
                     std::to_string(id) + ", which the file does not define");
}

// The tables a scan codes with: a sequential scan both of each component's, a progressive one
// the DC tables in the first scan of the DC coefficients and the AC tables in the scans of the
// others (refining the DC coefficients takes none).
std::optional<std::vector<ScanComponent>> ReadScan(std::span<const uint8_t> segment,
                                                   const Frame& frame, bool progressive,
                                                   const std::array<HuffmanTable, 8>& tables,
                                                   const std::string& name) {
    if (segment.empty() || segment[0] < 1 || segment[0] > 4 ||
        segment.size() < 4 + 2 * size_t(segment[0])) {
        return std::nullopt;
    }
    const uint8_t spectralStart = segment[1 + 2 * size_t(segment[0])];
    const uint8_t approximationHigh = segment[3 + 2 * size_t(segment[0])] >> 4;
    const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    std::vector<ScanComponent> scan;
    for (size_t index = 0; index < segment[0]; ++index) {
        const uint8_t id = segment[1 + 2 * index];
        const int dcId = segment[2 + 2 * index] >> 4;
        const int acId = segment[2 + 2 * index] & 15;
        const auto found =
            std::find_if(frame.components.begin(), frame.components.end(),
                         [&](const FrameComponent& component) { return component.id == id; });
        if (found == frame.components.end() || dcId > 3 || acId > 3) {
            return std::nullopt;
        }
        // The decoder keeps one choice of tables per component, and would code the blocks of
        // a component named twice with the tables given last.
        for (size_t earlier = 0; earlier < index; ++earlier) {
            if (segment[1 + 2 * earlier] == id) {
                Refuse(name,
                       "a scan of the JPEG names its component " + std::to_string(id) + " twice");
            }
        }
        const HuffmanTable& dc = tables[size_t(dcId)];
        const HuffmanTable& ac = tables[size_t(4 + acId)];
        if (usesDc && !dc.defined) {
            RefuseUndefinedTable("DC", dcId, name);
        }
        if (usesAc && !ac.defined) {
            RefuseUndefinedTable("AC", acId, name);
        }
        if (!progressive && (!dc.usable || !ac.usable)) {
            return std::nullopt;
        }
        scan.push_back({found->h, found->v, &dc, &ac});
    }
    return scan;
}

// What the scan header says the scan codes; nothing for what the decoder refuses (a band that
// runs backwards or mixes DC and AC coefficients, AC coefficients of several components).
std::optional<ScanCoding> CodingOf(std::span<const uint8_t> segment, bool progressive,
                                   size_t components) {
    ScanCoding coding;
    if (!progressive) {
        return coding;
    }
    const size_t at = 1 + 2 * size_t(segment[0]);
    coding.spectralStart = segment[at];
    coding.spectralEnd = segment[at + 1];
    const bool first = segment[at + 2] >> 4 == 0;
    if (coding.spectralEnd > 63 || coding.spectralStart > coding.spectralEnd) {
        return std::nullopt;
    }
    if (coding.spectralStart == 0) {
        if (coding.spectralEnd != 0) {
            return std::nullopt;
        }
        coding.kind = first ? ScanCoding::Kind::dcFirst : ScanCoding::Kind::dcRefinement;
    } else {
        if (components != 1) {
            return std::nullopt;
        }
        coding.kind = first ? ScanCoding::Kind::acFirst : ScanCoding::Kind::acRefinement;
    }
    return coding;
}

} // namespace

void CheckJpegScans(std::span<const uint8_t> bytes, const std::string& name) {
    std::optional<Frame> frame;
    bool progressive = false;
    std::array<HuffmanTable, 8> tables{}; // DC 0 to 3, then AC 0 to 3
    uint32_t interval = 0;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        const uint8_t marker = bytes[at + 1];
        if (bytes[at] != 0xFF || marker == 0xFF || marker == 0x00 ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            ++at; // what the decoder skips between markers
            continue;
        }
        if (marker == 0xD9) {
            return;
        }
        const size_t length = BigEndian16(bytes, at + 2);
        if (length < 2) {
            return; // the decoder refuses a segment shorter than its own length field
        }
        // The decoder reads on past the end of a segment cut short; a scan header cut short
        // then has it decode with tables nobody defined, whose memory it never set.
        if (bytes.size() - at - 2 < length) {
            if (marker == 0xDA) {
                Refuse(name, "truncated: the JPEG ends inside a scan header");
            }
            RefuseTruncated(name);
        }
        const std::span<const uint8_t> segment = bytes.subspan(at + 4, length - 2);
        if ((IsSequentialHuffmanFrame(marker) || IsProgressiveHuffmanFrame(marker)) && !frame) {
            frame = ReadFrame(segment);
            progressive = IsProgressiveHuffmanFrame(marker);
            if (!frame) {
                return;
            }
        } else if (IsOtherFrame(marker)) {
            return; // codings the decoder refuses
        } else if (marker == 0xC4) {
            ReadTables(segment, tables);
        } else if (marker == 0xDD && length == 4) {
            interval = BigEndian16(segment, 0);
        } else if (marker == 0xDA) {
            if (!frame) {
                return;
            }
            const auto scan = ReadScan(segment, *frame, progressive, tables, name);
            const std::optional<ScanCoding> coding =
                scan ? CodingOf(segment, progressive, scan->size()) : std::nullopt;
            if (coding && coding->kind == ScanCoding::Kind::acRefinement) {
                at += 2 + length;
                continue;
            }
            const std::optional<size_t> end =
                coding ? WalkScan(bytes, at + 2 + length, *frame, *scan, *coding, interval, name)
                       : std::nullopt;
            if (!end) {
                return;
            }
            at = *end;
            continue;
        }
        at += 2 + length;
    }
}
