#include "host/program/JpegScans.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "host/program/ImageBytes.h"

using namespace image_bytes;

namespace {

constexpr int fastBits = 11;

// Canonical Huffman decoding as the standard builds it from the sixteen counts, the codes of up to
// eleven bits looked up at once.
struct HuffmanTable {
    bool defined = false; // by a DHT segment before the scan
    bool usable = false;
    std::array<int32_t, 18> maxCode{}; // the largest code of each length, -1 for none
    std::array<int32_t, 17> valueOffset{};
    std::array<uint8_t, 256> values{};
    std::array<uint16_t, 1 << fastBits> fast{}; // length << 8 | value; 0 for longer codes
    // For the coefficients whose code and magnitude bits fit in the look-up together: the bits
    // they take and how far they move through the block (the run and the coefficient).
    std::array<uint16_t, 1 << fastBits> acSteps{}; // advance << 8 | bits; 0 for the others
    std::array<uint32_t, 16> dcCodes{};            // length << 16 | code of each value below 16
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
            const uint8_t value = table.values[size_t(index)];
            if (value < 16 && table.dcCodes[value] == 0) {
                table.dcCodes[value] = uint32_t(length << 16 | code);
            }
        }
        code <<= 1;
    }
    table.maxCode[17] = std::numeric_limits<int32_t>::max();
    for (size_t prefix = 0; prefix < table.fast.size(); ++prefix) {
        const int length = table.fast[prefix] >> 8;
        const int runSize = table.fast[prefix] & 0xFF;
        if (length > 0 && (runSize & 15) != 0 && length + (runSize & 15) <= fastBits) {
            table.acSteps[prefix] = uint16_t(((runSize >> 4) + 1) << 8 | (length + (runSize & 15)));
        }
    }
    table.usable = true;
    return table;
}

// The bits of coded data, as the decoder takes them: a stuffed zero after 0xFF is dropped, and
// at a marker or the end of the file the data stops and zero bits follow. The data up to the
// marker is gathered first, without its stuffing, so that a read is one load from memory: a bit
// buffer of 64 bits costs a pair of registers and their carries in 32-bit code.
class BitReader {
public:
    // The data goes into `data`, which stays as it is while the walk reads it.
    BitReader(std::span<const uint8_t> bytes, size_t at, std::vector<uint8_t>& data)
        : bytes_(bytes), data_(data) {
        data_.clear();
        // Room for the rest of the file: no interval is larger.
        data_.reserve(bytes.size() - std::min(at, bytes.size()) + padding);
        Load(at);
    }

    // `count` is 1 to 25.
    uint32_t Peek(int count) const { return Word() << bit_ >> (32 - count); }
    void Skip(int count) {
        bit_ += uint32_t(count);
        byte_ += bit_ >> 3;
        bit_ &= 7;
    }
    // Takes the coefficients from `k` that `steps` gives, up to `end` or the first it does not:
    // the loop of most of the walk's time, its place in registers.
    int SkipSteps(const uint16_t* steps, int k, int end) {
        const uint8_t* const data = data_.data();
        if (size_ >= maximumBits / 8) {
            return SkipStepsOfLongData(data, steps, k, end);
        }
        // One count of bits, the shortest chain from one code to the next.
        auto at = uint32_t(byte_ * 8 + bit_);
        while (k <= end) {
            const uint32_t step = steps[WordAt(data + (at >> 3)) << (at & 7) >> (32 - fastBits)];
            if (step == 0) {
                break;
            }
            at += step & 0xFF;
            k += int(step >> 8);
        }
        byte_ = at >> 3;
        bit_ = at & 7;
        return k;
    }
    // More bits taken than the data holds.
    bool Overrun() const { return byte_ > size_ || (byte_ == size_ && bit_ != 0); }
    // Where the data stopped: the marker's first 0xFF, or the end of the file.
    size_t StopAt() const { return stopAt_; }
    uint8_t Marker() const { return marker_; }
    uint64_t Unconsumed() const { return Overrun() ? 0 : uint64_t(size_ - byte_) * 8 - bit_; }
    // Bits taken so far, counted in the data without its stuffing.
    uint64_t Consumed() const { return uint64_t(byte_) * 8 + bit_; }
    // On after a restart marker.
    void Restart() { Load(stopAt_ + 2); }
    // Past the data the zeros go on for more than any MCU can take (at most 64 blocks of 63
    // coefficients of 31 bits and a DC code); the walk checks the count after each MCU.
    static constexpr size_t padding = 16384 + 64;

private:
    // Data of this many bits or more (less the zeros after it) is counted in bytes and bits.
    static constexpr size_t maximumBits = size_t(1) << 31;

    int SkipStepsOfLongData(const uint8_t* data, const uint16_t* steps, int k, int end) {
        size_t byte = byte_;
        uint32_t bit = bit_;
        while (k <= end) {
            const uint32_t step = steps[WordAt(data + byte) << bit >> (32 - fastBits)];
            if (step == 0) {
                break;
            }
            bit += step & 0xFF;
            byte += bit >> 3;
            bit &= 7;
            k += int(step >> 8);
        }
        byte_ = byte;
        bit_ = bit;
        return k;
    }
    static uint32_t WordAt(const uint8_t* at) {
        uint32_t word = 0;
        std::memcpy(&word, at, 4);
        return __builtin_bswap32(word);
    }
    uint32_t Word() const { return WordAt(data_.data() + byte_); }
    // Gathers the data from `at` to the next marker into the front of `data_`, whose bytes past
    // it stay zero: only those the last interval held are cleared again, so that a file of many
    // short intervals costs no more than one of a single interval.
    void Load(size_t at) {
        const size_t before = size_;
        size_ = 0;
        byte_ = 0;
        bit_ = 0;
        marker_ = 0;
        stopAt_ = bytes_.size();
        const uint8_t* const begin = bytes_.data();
        const size_t end = bytes_.size();
        while (at < end) {
            const auto* const found =
                static_cast<const uint8_t*>(std::memchr(begin + at, 0xFF, end - at));
            const size_t ff = found == nullptr ? end : size_t(found - begin);
            Append(begin + at, ff - at);
            if (ff == end) {
                break;
            }
            // Fill bytes may precede what follows 0xFF.
            size_t next = ff + 1;
            while (next < end && begin[next] == 0xFF) {
                ++next;
            }
            if (next < end && begin[next] == 0x00) {
                const uint8_t stuffed = 0xFF;
                Append(&stuffed, 1);
                at = next + 1;
                continue;
            }
            stopAt_ = next - 1;
            marker_ = next < end ? begin[next] : 0;
            break;
        }
        if (data_.size() < size_ + padding) {
            data_.resize(size_ + padding, 0);
        }
        if (before > size_) {
            std::fill(data_.begin() + ptrdiff_t(size_), data_.begin() + ptrdiff_t(before), 0);
        }
    }
    void Append(const uint8_t* from, size_t count) {
        if (data_.size() < size_ + count + padding) {
            data_.resize(size_ + count + padding, 0);
        }
        std::memcpy(data_.data() + size_, from, count);
        size_ += count;
    }

    std::span<const uint8_t> bytes_;
    std::vector<uint8_t>& data_;
    size_t size_ = 0; // bytes of data before the zeros
    size_t byte_ = 0;
    uint32_t bit_ = 0;
    size_t stopAt_ = 0;
    uint8_t marker_ = 0;
};

inline int Decode(const HuffmanTable& table, BitReader& reader) {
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

// The difference a DC code's magnitude bits give.
int32_t Extended(uint32_t bits, int magnitude) {
    return bits >> (magnitude - 1) != 0 ? int32_t(bits) : int32_t(bits) - (1 << magnitude) + 1;
}

bool ReadDc(const HuffmanTable& dc, BitReader& reader, int32_t& predictor) {
    const int magnitude = Decode(dc, reader);
    if (magnitude < 0 || magnitude > 15) {
        return false;
    }
    if (magnitude != 0) {
        predictor += Extended(reader.Peek(magnitude), magnitude);
        reader.Skip(magnitude);
    }
    return true;
}

// The AC coefficients from `k` to `end`; a run of zeros may end the band early.
bool SkipAc(const HuffmanTable& ac, BitReader& reader, int k, int end, ScanCoding& coding) {
    while (k <= end) {
        k = reader.SkipSteps(ac.acSteps.data(), k, end);
        if (k > end) {
            break;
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
// would refuse the data itself. With `rows`, a sequential scan of every component, whose rows
// are published as they are walked; and with `record` too, one without intervals, whose row
// starts are recorded.
std::optional<size_t> WalkScan(std::span<const uint8_t> bytes, size_t at, const Frame& frame,
                               const std::vector<ScanComponent>& scan, ScanCoding coding,
                               uint32_t interval, const std::string& name, JpegRowStarts* rows,
                               bool record) {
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
    const int64_t mcusPerRow = scan.size() == 1
                                   ? CeilDiv(CeilDiv(frame.width * scan[0].h, frame.hMax), 8)
                                   : CeilDiv(frame.width, 8 * int64_t(frame.hMax));
    std::array<int32_t, 4> predictors{};
    std::vector<uint8_t> ownData;
    BitReader reader(bytes, at, record ? rows->data : ownData);
    if (record) {
        rows->components = scan.size();
        for (const ScanComponent& component : scan) {
            rows->dcCodes.push_back(component.dc->dcCodes);
        }
        rows->firstDc.resize(size_t(CeilDiv(mcus, mcusPerRow)) * scan.size());
        rows->progress.Start();
    }
    JpegRowStarts::FirstDc* firstDc = record ? rows->firstDc.data() : nullptr;
    int64_t column = 0; // of the MCU in its row
    size_t rowsWalked = 0;
    uint32_t intervalLeft = interval; // MCUs until the next restart
    for (int64_t mcu = 0; mcu < mcus; ++mcu, ++column) {
        if (column == mcusPerRow) {
            column = 0;
            ++rowsWalked;
        }
        // The row before ends where this one begins.
        if (rows != nullptr && column == 0 && mcu != 0 && !record) {
            rows->progress.Publish(rowsWalked);
        }
        for (size_t c = 0; c < scan.size(); ++c) {
            const ScanComponent& component = scan[c];
            const int blocks = scan.size() == 1 ? 1 : component.h * component.v;
            for (int block = 0; block < blocks; ++block) {
                if (!record) {
                    if (!SkipBlock(*component.dc, *component.ac, reader, coding)) {
                        return std::nullopt;
                    }
                    continue;
                }
                const uint64_t dcAt = reader.Consumed();
                if (!ReadDc(*component.dc, reader, predictors[c])) {
                    return std::nullopt;
                }
                if (column == 0 && block == 0) {
                    *firstDc++ = {dcAt, uint32_t(reader.Consumed() - dcAt), predictors[c]};
                    if (c == 0 && mcu != 0) {
                        rows->progress.Publish(rowsWalked);
                    }
                }
                if (!SkipAc(*component.ac, reader, 1, 63, coding)) {
                    return std::nullopt;
                }
            }
        }
        if (reader.Overrun()) {
            RefuseTruncated(name);
        }
        if (interval != 0 && --intervalLeft == 0 && mcu + 1 < mcus) {
            intervalLeft = interval;
            // The restart marker follows the interval's last byte, after nothing but padding.
            if (reader.Unconsumed() >= 8) {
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
    if (record) {
        rows->endBit = reader.Consumed();
    }
    if (rows != nullptr) {
        rows->progress.Publish(size_t(CeilDiv(mcus, mcusPerRow)));
    }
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

// Walks every scan; true when `rows` (if given) holds the rows of the file's only scan, which the
// end marker follows.
bool WalkScans(std::span<const uint8_t> bytes, const std::string& name, JpegRowStarts* rows) {
    int scans = 0;
    bool sequential = false;
    bool endsAtEndMarker = false;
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
            break;
        }
        const size_t length = BigEndian16(bytes, at + 2);
        if (length < 2) {
            return false; // the decoder refuses a segment shorter than its own length field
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
            sequential = IsSequentialHuffmanFrame(marker);
            if (!frame) {
                return false;
            }
        } else if (IsOtherFrame(marker)) {
            return false; // codings the decoder refuses
        } else if (marker == 0xC4) {
            ReadTables(segment, tables);
        } else if (marker == 0xDD && length == 4) {
            interval = BigEndian16(segment, 0);
        } else if (marker == 0xDA) {
            if (!frame) {
                return false;
            }
            const auto scan = ReadScan(segment, *frame, progressive, tables, name);
            const std::optional<ScanCoding> coding =
                scan ? CodingOf(segment, progressive, scan->size()) : std::nullopt;
            if (coding && coding->kind == ScanCoding::Kind::acRefinement) {
                at += 2 + length;
                continue;
            }
            // Only the first scan is cut into rows, and only when it stays the only one.
            ++scans;
            const bool rowsOfScan = rows != nullptr && scans == 1 && sequential && scan &&
                                    scan->size() == frame->components.size();
            const std::optional<size_t> end =
                coding ? WalkScan(bytes, at + 2 + length, *frame, *scan, *coding, interval, name,
                                  rowsOfScan ? rows : nullptr, rowsOfScan && interval == 0)
                       : std::nullopt;
            if (!end) {
                return false;
            }
            at = *end;
            // The end marker right after the data: nothing else for the decoder to read.
            endsAtEndMarker = at + 1 < bytes.size() && bytes[at + 1] == 0xD9;
            continue;
        }
        at += 2 + length;
    }
    return rows != nullptr && scans == 1 && endsAtEndMarker && rows->components != 0;
}

} // namespace

void CheckJpegScans(std::span<const uint8_t> bytes, const std::string& name, JpegRowStarts* rows) {
    if (rows == nullptr) {
        WalkScans(bytes, name, nullptr);
        return;
    }
    try {
        rows->progress.End(true, WalkScans(bytes, name, rows));
    } catch (...) {
        rows->progress.End(false, false);
        throw;
    }
}
