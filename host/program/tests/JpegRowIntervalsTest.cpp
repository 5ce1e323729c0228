// JPEG files without restart intervals, cut into rows by the scan walk and decoded in strips,
// against the image library decoding the same files whole. The files are written here from made-up
// coefficients, so that any sampling, size and table can be had.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"
#include "host/program/JpegRowIntervals.h"
#include "host/program/JpegRowProgress.h"
#include "host/program/JpegScans.h"
#include "host/program/JpegStrips.h"
#include "host/program/tests/LibraryDecode.h"

using veltane::host::Image8;

namespace {

struct Sampling {
    int h;
    int v;
};

struct HuffmanTable {
    std::array<uint8_t, 16> counts;
    std::vector<uint8_t> values;
};

// The standard's example DC table of luminance: every magnitude up to 11.
HuffmanTable FullDcTable() {
    return {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
            {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
}

// Magnitudes up to 6 only: differences of up to 63 have codes, larger values none.
HuffmanTable ShortDcTable() {
    return {{0, 1, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6}};
}

// Every run and size of baseline coding, each in eight bits.
HuffmanTable AcTable() {
    HuffmanTable table{{}, {0x00, 0xF0}};
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 10; ++size) {
            table.values.push_back(uint8_t(run << 4 | size));
        }
    }
    table.counts[7] = uint8_t(table.values.size());
    return table;
}

// Value to (length, code), as the canonical codes come from the counts.
std::array<std::pair<int, uint32_t>, 256> CodesOf(const HuffmanTable& table) {
    std::array<std::pair<int, uint32_t>, 256> codes{};
    uint32_t code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        for (int n = 0; n < table.counts[size_t(length - 1)]; ++n, ++code, ++index) {
            codes[table.values[index]] = {length, code};
        }
    }
    return codes;
}

class StuffingWriter {
public:
    void Put(uint32_t value, int length) {
        for (int bit = length - 1; bit >= 0; --bit) {
            byte_ = uint8_t(byte_ << 1 | (value >> bit & 1));
            if (++count_ == 8) {
                bytes.push_back(byte_);
                if (byte_ == 0xFF) {
                    bytes.push_back(0);
                }
                byte_ = 0;
                count_ = 0;
            }
        }
    }
    void Pad() {
        while (count_ != 0) {
            Put(1, 1);
        }
    }
    void Marker(uint8_t marker) {
        Pad();
        bytes.insert(bytes.end(), {0xFF, marker});
    }
    std::vector<uint8_t> bytes;

private:
    uint8_t byte_ = 0;
    int count_ = 0;
};

int MagnitudeOf(int value) {
    int magnitude = 0;
    for (int size = value < 0 ? -value : value; size != 0; size >>= 1) {
        ++magnitude;
    }
    return magnitude;
}

struct JpegCase {
    const char* name;
    int width;
    int height;
    std::vector<Sampling> components;
    bool separateScans = false; // each component in a scan of its own
    bool secondScan = false;    // the first component coded again after the scan of all
    bool shortDcTable = false;
    bool cutsIntoRows = true;  // else decoded whole
    bool reversedScan = false; // the scan names the components last to first
};

void PrintTo(const JpegCase& layout, std::ostream* out) {
    *out << layout.name;
}

// A baseline file of pseudo-random coefficients: DC values wandering over a few hundred (in steps
// the short table still codes), a few AC coefficients of each block, runs of zeros between; with
// a restart interval of `interval` MCUs if that is not 0.
std::vector<uint8_t> HandMadeJpeg(const JpegCase& layout, int interval = 0) {
    const HuffmanTable dc = layout.shortDcTable ? ShortDcTable() : FullDcTable();
    const HuffmanTable ac = AcTable();
    const auto dcCodes = CodesOf(dc);
    const auto acCodes = CodesOf(ac);
    std::vector<uint8_t> out = {0xFF, 0xD8};
    const auto segment = [&out](uint8_t marker, const std::vector<uint8_t>& data) {
        out.insert(out.end(),
                   {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        out.insert(out.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> quantisation(65, 2);
    quantisation[0] = 0;
    segment(0xDB, quantisation);
    const size_t count = layout.components.size();
    std::vector<uint8_t> frame = {8,
                                  uint8_t(layout.height >> 8),
                                  uint8_t(layout.height),
                                  uint8_t(layout.width >> 8),
                                  uint8_t(layout.width),
                                  uint8_t(count)};
    int hMax = 1;
    int vMax = 1;
    for (size_t c = 0; c < count; ++c) {
        frame.insert(
            frame.end(),
            {uint8_t(c + 1), uint8_t(layout.components[c].h << 4 | layout.components[c].v), 0});
        hMax = std::max(hMax, layout.components[c].h);
        vMax = std::max(vMax, layout.components[c].v);
    }
    segment(0xC0, frame);
    if (interval != 0) {
        segment(0xDD, {uint8_t(interval >> 8), uint8_t(interval)});
    }
    for (const auto& [kind, table] : {std::pair{0x00, &dc}, std::pair{0x10, &ac}}) {
        std::vector<uint8_t> data = {uint8_t(kind)};
        data.insert(data.end(), table->counts.begin(), table->counts.end());
        data.insert(data.end(), table->values.begin(), table->values.end());
        segment(0xC4, data);
    }

    uint32_t seed = uint32_t(layout.width * 7919 + layout.height);
    const auto random = [&seed](int below) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(below));
    };
    std::vector<int> values(count, 0);
    std::vector<int> predictors(count, 0);
    const auto codeBlock = [&](StuffingWriter& bits, size_t c) {
        values[c] = std::clamp(values[c] + random(121) - 60, -400, 400);
        const int difference = values[c] - predictors[c];
        predictors[c] = values[c];
        const int dcSize = MagnitudeOf(difference);
        bits.Put(dcCodes[size_t(dcSize)].second, dcCodes[size_t(dcSize)].first);
        bits.Put(uint32_t(difference < 0 ? difference - 1 : difference) & ((1u << dcSize) - 1),
                 dcSize);
        int run = 0;
        for (int k = 1; k < 64; ++k) {
            const int value = random(5) == 0 ? random(61) - 30 : 0;
            if (value == 0) {
                ++run;
                continue;
            }
            for (; run >= 16; run -= 16) {
                bits.Put(acCodes[0xF0].second, acCodes[0xF0].first);
            }
            const int size = MagnitudeOf(value);
            const auto& code = acCodes[size_t(run << 4 | size)];
            bits.Put(code.second, code.first);
            bits.Put(uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1), size);
            run = 0;
        }
        if (run != 0) {
            bits.Put(acCodes[0x00].second, acCodes[0x00].first);
        }
    };
    const auto scan = [&](const std::vector<size_t>& members) {
        std::vector<uint8_t> header = {uint8_t(members.size())};
        for (const size_t c : members) {
            header.insert(header.end(), {uint8_t(c + 1), 0x00});
        }
        header.insert(header.end(), {0, 63, 0});
        segment(0xDA, header);
        StuffingWriter bits;
        if (members.size() == 1) {
            const Sampling s = layout.components[members[0]];
            const int across = ((layout.width * s.h + hMax - 1) / hMax + 7) / 8;
            const int down = ((layout.height * s.v + vMax - 1) / vMax + 7) / 8;
            for (int block = 0; block < across * down; ++block) {
                codeBlock(bits, members[0]);
            }
        } else {
            const int across = (layout.width + 8 * hMax - 1) / (8 * hMax);
            const int down = (layout.height + 8 * vMax - 1) / (8 * vMax);
            for (int mcu = 0; mcu < across * down; ++mcu) {
                if (interval != 0 && mcu != 0 && mcu % interval == 0) {
                    bits.Marker(uint8_t(0xD0 + (mcu / interval - 1) % 8));
                    std::fill(predictors.begin(), predictors.end(), 0);
                }
                for (const size_t c : members) {
                    for (int block = 0; block < layout.components[c].h * layout.components[c].v;
                         ++block) {
                        codeBlock(bits, c);
                    }
                }
            }
        }
        bits.Pad();
        out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
    };
    if (layout.separateScans) {
        for (size_t c = 0; c < count; ++c) {
            scan({c});
        }
    } else {
        std::vector<size_t> all(count);
        for (size_t c = 0; c < count; ++c) {
            all[c] = layout.reversedScan ? count - 1 - c : c;
        }
        scan(all);
        if (layout.secondScan) {
            std::fill(predictors.begin(), predictors.end(), 0);
            scan({0});
        }
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

const JpegCase files[] = {
    {"Colour420", 100, 70, {{2, 2}, {1, 1}, {1, 1}}},
    {"Colour420OfWholeMcus", 64, 64, {{2, 2}, {1, 1}, {1, 1}}},
    {"Colour422", 90, 50, {{2, 1}, {1, 1}, {1, 1}}},
    {"Colour440", 45, 70, {{1, 2}, {1, 1}, {1, 1}}},
    {"Colour411", 75, 30, {{4, 1}, {1, 1}, {1, 1}}},
    {"Colour444", 41, 33, {{1, 1}, {1, 1}, {1, 1}}},
    {"ColourOnePixelWide", 1, 40, {{2, 2}, {1, 1}, {1, 1}}},
    {"Grey", 77, 45, {{1, 1}}},
    {"GreySampledTwice", 37, 29, {{2, 2}}},
    {"GreyTwoBlockRows", 8, 9, {{1, 1}}},
    {"Colour420OneMcuRow", 100, 16, {{2, 2}, {1, 1}, {1, 1}}, false, false, false, false},
    {"GreyOneBlockRow", 50, 8, {{1, 1}}, false, false, false, false},
    {"DcTableLackingAMagnitude", 100, 70, {{2, 2}, {1, 1}, {1, 1}}, false, false, true, false},
    {"ComponentsInScansOfTheirOwn", 100, 70, {{2, 2}, {1, 1}, {1, 1}}, true, false, false, false},
    {"ScannedLastToFirst", 100, 70, {{2, 2}, {1, 1}, {1, 1}}, false, false, false, true, true},
    {"ASecondScanOverTheFirst", 100, 70, {{2, 2}, {1, 1}, {1, 1}}, false, true, false, false},
};

class KrfhostJpegRowIntervals : public testing::TestWithParam<JpegCase> {};

// Cut into rows where it can be, and then to the library's whole decoding byte for byte; read by
// the host as the library reads it either way.
TEST_P(KrfhostJpegRowIntervals, ReadsInStripsAsTheLibraryReadsTheFileWhole) {
    const JpegCase& layout = GetParam();
    const std::vector<uint8_t> jpeg = HandMadeJpeg(layout);
    const Image8 library = LibraryDecode(jpeg);
    ASSERT_EQ(library.width, layout.width);
    ASSERT_EQ(library.height, layout.height);
    JpegRowStarts rows;
    CheckJpegScans(jpeg, "x.jpg", &rows);
    // Rows are recorded as the first scan is walked, and kept if it stays the only one.
    EXPECT_EQ(rows.Rows() != 0, !layout.separateScans) << rows.Rows() << " rows";
    EXPECT_EQ(rows.progress.WaitForEnd(true), !layout.separateScans && !layout.secondScan);
    if (rows.Rows() != 0) {
        EXPECT_EQ(RowsRecodable(rows, 0, rows.Rows()), !layout.shortDcTable);
    }
    const std::optional<Image8> strips = DecodeJpegInStrips(jpeg, &rows);
    ASSERT_EQ(strips.has_value(), layout.cutsIntoRows);
    if (strips) {
        EXPECT_EQ(*strips, library);
    }
    EXPECT_EQ(DecodeImage(jpeg, ImageFormat::jpeg, "x.jpg"), library);
}

INSTANTIATE_TEST_SUITE_P(Files, KrfhostJpegRowIntervals, testing::ValuesIn(files),
                         [](const testing::TestParamInfo<JpegCase>& info) {
                             return std::string(info.param.name);
                         });

void AppendBytes(void* context, void* data, int size) {
    auto* const out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// Files of a common writer, without restart intervals: colour shared by 2 x 2 pixels up to
// quality 90, kept whole above.
TEST(KrfhostJpegRowIntervalsFiles, FilesOfACommonWriterReadInStripsAsTheLibraryReadsThem) {
    Image8 image(301, 203, 3);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t p = 0; p < 3; ++p) {
                image.At(x, y, p) = uint8_t((x * (p + 1) + y * 3 + ((x ^ y) & 15) * 5) & 255);
            }
        }
    }
    for (const int quality : {90, 95}) {
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(stbi_write_jpg_to_func(AppendBytes, &jpeg, image.width, image.height, 3,
                                           image.pixels.data(), quality));
        SCOPED_TRACE(quality);
        JpegRowStarts rows;
        CheckJpegScans(jpeg, "x.jpg", &rows);
        const std::optional<Image8> strips = DecodeJpegInStrips(jpeg, &rows);
        const Image8 library = LibraryDecode(jpeg);
        ASSERT_TRUE(strips.has_value());
        EXPECT_EQ(*strips, library);
        EXPECT_EQ(DecodeImage(jpeg, ImageFormat::jpeg, "x.jpg"), library);
    }
}

// The host's own files have an interval per row of MCUs: the walk publishes the rows it passes,
// for the strips that wait on them, and records none.
TEST(KrfhostJpegRowIntervalsFiles, FilesWithIntervalsHaveTheirRowsPublishedNotRecorded) {
    const Image8 image(100, 330, 3, 128);
    const std::vector<uint8_t> jpeg = EncodeImage(image, ImageFormat::jpeg);
    JpegRowStarts rows;
    CheckJpegScans(jpeg, "x.jpg", &rows);
    EXPECT_EQ(rows.Rows(), 0u);
    EXPECT_TRUE(rows.progress.WaitForRows(21)); // 330 rows in MCUs of 16
    EXPECT_FALSE(rows.progress.WaitForStart());
    EXPECT_TRUE(rows.progress.WaitForEnd(false));
    const std::optional<Image8> strips = DecodeJpegInStrips(jpeg, &rows);
    ASSERT_TRUE(strips.has_value());
    EXPECT_EQ(*strips, LibraryDecode(jpeg));
}

// The walk is the gate: a file cut short or with a marker inside its data is refused as before,
// its rows never passed on.
TEST(KrfhostJpegRowIntervalsFiles, DamagedFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> jpeg = HandMadeJpeg(files[0]);
    const size_t data = jpeg.size() / 2;
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + ptrdiff_t(data));
    std::vector<uint8_t> marked = jpeg;
    marked[data] = 0xFF;
    marked[data + 1] = 0xD9;
    for (const std::vector<uint8_t>& damaged : {cut, marked}) {
        JpegRowStarts rows;
        try {
            CheckJpegScans(damaged, "in.jpg", &rows);
            ADD_FAILURE() << "accepted";
        } catch (const JobError& error) {
            EXPECT_STREQ(error.what(), "cannot read in.jpg: truncated: the JPEG data ends early");
        }
        EXPECT_FALSE(rows.progress.WaitForEnd(false)) << "passed";
        EXPECT_THROW(DecodeImage(damaged, ImageFormat::jpeg, "in.jpg"), JobError);
    }
}

// The walk's progress as the strips wait for it on other threads: each waiter returns once its
// rows are there, or the walk is over without them.
TEST(KrfhostJpegRowProgress, WaitersReturnWhenTheirRowsAreWalkedOrTheWalkEnds) {
    struct Case {
        const char* name;
        size_t published;
        bool passed;
        bool rowsKept;
        std::vector<bool> got; // of waiters for 3, 5 and 6 rows
        bool ended;            // with the rows kept
    };
    const Case cases[] = {
        {"AllWalked", 6, true, true, {true, true, true}, true},
        {"PassedButAnotherScanFollows", 2, true, false, {false, false, false}, false},
        {"RefusedAfterTwoRows", 2, false, false, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegRowProgress progress;
        std::vector<int> got(3, -1);
        std::vector<std::thread> waiters;
        const size_t wanted[] = {3, 5, 6};
        for (size_t w = 0; w < 3; ++w) {
            waiters.emplace_back([&, w] { got[w] = progress.WaitForRows(wanted[w]); });
        }
        progress.Start();
        for (size_t row = 1; row <= c.published; ++row) {
            progress.Publish(row);
        }
        progress.End(c.passed, c.rowsKept);
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        EXPECT_EQ(got, std::vector<int>(c.got.begin(), c.got.end()));
        EXPECT_TRUE(progress.WaitForStart() == c.ended);
        EXPECT_EQ(progress.WaitForEnd(true), c.ended);
        EXPECT_EQ(progress.WaitForEnd(false), c.passed);
    }
}

// A waiter whose rows come before the walk ends has them at once, whatever comes after.
TEST(KrfhostJpegRowProgress, RowsWalkedAreThereBeforeTheWalkEnds) {
    JpegRowProgress progress;
    progress.Start();
    progress.Publish(4);
    EXPECT_TRUE(progress.WaitForStart());
    EXPECT_TRUE(progress.WaitForRows(4));
    progress.End(true, true);
    progress.End(false, false); // the first end counts
    EXPECT_TRUE(progress.WaitForEnd(true));
}

// Intervals of one MCU each, the data of a late one cut to a byte: the walk reads zeros past the
// byte, not what a longer interval before left behind, and refuses the file as cut short.
TEST(KrfhostJpegRowIntervalsFiles, AShortIntervalAfterLongerOnesIsRefusedAsCutShort) {
    const std::vector<uint8_t> jpeg = HandMadeJpeg(files[0], 1);
    std::vector<size_t> markers;
    for (size_t at = 0; at + 1 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) {
            markers.push_back(at);
        }
    }
    ASSERT_EQ(markers.size(), 34u); // 7 x 5 MCUs
    EXPECT_EQ(DecodeImage(jpeg, ImageFormat::jpeg, "x.jpg"), LibraryDecode(jpeg));
    for (const size_t cut : {size_t(10), size_t(20), size_t(30)}) {
        SCOPED_TRACE(cut);
        ASSERT_GT(markers[cut + 1] - markers[cut], 4u);
        std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + ptrdiff_t(markers[cut] + 3));
        damaged.insert(damaged.end(), jpeg.begin() + ptrdiff_t(markers[cut + 1]), jpeg.end());
        try {
            DecodeImage(damaged, ImageFormat::jpeg, "in.jpg");
            ADD_FAILURE() << "accepted";
        } catch (const JobError& error) {
            EXPECT_STREQ(error.what(), "cannot read in.jpg: truncated: the JPEG data ends early");
        }
    }
}

} // namespace
