// The PNG and JPEG coders that work in strips of rows, against the image library decoding and
// coding the same images whole.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"
#include "host/program/tests/LibraryDecode.h"

using veltane::host::Image8;

namespace {

// Smooth ramps with a little texture, so that every filter and every block has work to do.
Image8 Picture(int32_t width, int32_t height, int32_t planes) {
    Image8 image(width, height, planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                image.At(x, y, p) = uint8_t((x * (p + 1) + y * 2 + ((x ^ y) & 7) * 3) & 255);
            }
        }
    }
    return image;
}

// Ramps across the whole image with the same texture, never wrapping: colour that changes
// slowly, as the eye needs it where JPEG shares it between 2 x 2 pixels.
Image8 SmoothPicture(int32_t width, int32_t height, int32_t planes) {
    Image8 image(width, height, planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                const int32_t span = width * (p + 1) + height * 2;
                image.At(x, y, p) = uint8_t((x * (p + 1) + y * 2) * 200 / span + ((x ^ y) & 7) * 3);
            }
        }
    }
    return image;
}

void AppendBytes(void* context, void* data, int size) {
    auto* const out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> LibraryPng(const Image8& image, int filter) {
    std::vector<uint8_t> out;
    stbi_write_force_png_filter = filter;
    stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, image.planes,
                           image.pixels.data(), int(image.RowBytes()));
    stbi_write_force_png_filter = -1;
    return out;
}

struct Chunk {
    std::string type;
    size_t at; // of its length field
    size_t length;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 |
                              size_t(png[at + 2]) << 8 | png[at + 3];
        chunks.push_back(
            {std::string(png.begin() + ptrdiff_t(at + 4), png.begin() + ptrdiff_t(at + 8)), at,
             length});
        at += 12 + length;
    }
    return chunks;
}

// A PNG made by hand from its header fields, extra chunks before the image data and raw rows.
std::vector<uint8_t>
HandMadePng(uint32_t width, uint32_t height, uint8_t colourType,
            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra,
            const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto chunk = [&out](const std::string& type, const std::vector<uint8_t>& data) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(uint8_t(data.size() >> shift));
        }
        const size_t typeAt = out.size();
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), data.begin(), data.end());
        const uint32_t crc = uint32_t(crc32(0, out.data() + typeAt, uInt(data.size() + 4)));
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(uint8_t(crc >> shift));
        }
    };
    std::vector<uint8_t> header;
    for (const uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.push_back(uint8_t(value >> shift));
        }
    }
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    chunk("IHDR", header);
    for (const auto& [type, data] : extra) {
        chunk(type, data);
    }
    std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, rows.data(), uLong(rows.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

void ExpectRefused(const std::vector<uint8_t>& bytes, ImageFormat format, const char* reason) {
    try {
        DecodeImage(bytes, format, "in.img");
        ADD_FAILURE() << "accepted, where it should say: " << reason;
    } catch (const JobError& error) {
        EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("in.img"), std::string::npos) << error.what();
    }
}

struct Layout {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t planes;
};

// Every channel count, a single pixel, a single column, and images of many strips.
const Layout layouts[] = {
    {"Grey1x1", 1, 1, 1},      {"GreyAlpha1x9", 1, 9, 2},  {"Rgb7x3", 7, 3, 3},
    {"Rgba5x2", 5, 2, 4},      {"GreyTall", 300, 1500, 1}, {"GreyAlphaTall", 257, 900, 2},
    {"RgbTall", 301, 1000, 3}, {"RgbaTall", 200, 700, 4},
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

class KrfhostCodecStrips : public testing::TestWithParam<Layout> {};

TEST_P(KrfhostCodecStrips, PngComesBackWholeThroughTheLibraryAndTheHost) {
    const Layout& layout = GetParam();
    const Image8 image = Picture(layout.width, layout.height, layout.planes);
    const std::vector<uint8_t> png = EncodeImage(image, ImageFormat::png);
    EXPECT_EQ(LibraryDecode(png), image);
    EXPECT_EQ(DecodeImage(png, ImageFormat::png, "x.png"), image);
}

TEST_P(KrfhostCodecStrips, PngOfTheLibraryReadsAsTheLibraryReadsItWithEveryFilter) {
    const Layout& layout = GetParam();
    const Image8 image = Picture(layout.width, layout.height, layout.planes);
    for (int filter = -1; filter <= 4; ++filter) {
        const std::vector<uint8_t> png = LibraryPng(image, filter);
        EXPECT_EQ(DecodeImage(png, ImageFormat::png, "x.png"), image) << "filter " << filter;
    }
}

// The host's own coder, read by the library whole: the picture within what quality 95 loses, on
// average and at worst; and the host's reading of it, strip by strip, the library's to the byte.
TEST_P(KrfhostCodecStrips, JpegReadsBackWithinItsLossAndInStripsAsTheLibraryReadsItWhole) {
    const Layout& layout = GetParam();
    const Image8 image = SmoothPicture(layout.width, layout.height, layout.planes);
    const std::vector<uint8_t> jpeg = EncodeImage(image, ImageFormat::jpeg);
    const Image8 library = LibraryDecode(jpeg);
    const int32_t planes = layout.planes >= 3 ? 3 : 1;
    ASSERT_EQ(library.width, image.width);
    ASSERT_EQ(library.height, image.height);
    ASSERT_EQ(library.planes, planes);
    uint64_t total = 0;
    int worst = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                const int error = std::abs(int(library.At(x, y, p)) - int(image.At(x, y, p)));
                total += uint64_t(error);
                worst = std::max(worst, error);
            }
        }
    }
    const double mean = double(total) / double(image.pixels.size() / size_t(image.planes) * planes);
    // Tiny colour images lose more: their texture is most of what 2 x 2 colour shares.
    const bool tinyColour = planes == 3 && image.width * image.height < 100;
    EXPECT_LT(mean, planes == 1 ? 1.0 : tinyColour ? 6.0 : 1.5) << "worst " << worst;
    EXPECT_LE(worst, planes == 1 ? 8 : 16) << "mean " << mean;
    EXPECT_EQ(DecodeImage(jpeg, ImageFormat::jpeg, "x.jpg"), library);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KrfhostCodecStrips, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

TEST(KrfhostCodecStripsFiles, ALargePngIsWrittenWithTheSubFilterInChunksOfStrips) {
    const Image8 image = Picture(400, 2000, 3);
    const std::vector<uint8_t> png = EncodeImage(image, ImageFormat::png);
    std::vector<uint8_t> stream;
    size_t dataChunks = 0;
    for (const Chunk& chunk : Chunks(png)) {
        if (chunk.type == "IDAT") {
            ++dataChunks;
            stream.insert(stream.end(), png.begin() + ptrdiff_t(chunk.at + 8),
                          png.begin() + ptrdiff_t(chunk.at + 8 + chunk.length));
        }
    }
    EXPECT_GT(dataChunks, 1u);
    // One zlib stream across the chunks, its trailer right: zlib's own inflater takes it whole.
    std::vector<uint8_t> rows((image.RowBytes() + 1) * size_t(image.height));
    uLongf size = uLongf(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int32_t y = 0; y < image.height; ++y) {
        ASSERT_EQ(rows[size_t(y) * (image.RowBytes() + 1)], 1) << "row " << y;
    }
}

// The segments of a JPEG before its scan data, by marker.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>>
JpegSegments(const std::vector<uint8_t>& jpeg) {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> segments;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        segments.emplace_back(jpeg[at + 1],
                              std::vector<uint8_t>(jpeg.begin() + ptrdiff_t(at + 4),
                                                   jpeg.begin() + ptrdiff_t(at + 2 + length)));
        if (jpeg[at + 1] == 0xDA) {
            break;
        }
        at += 2 + length;
    }
    return segments;
}

std::vector<uint8_t> Segment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    for (const auto& [found, data] : JpegSegments(jpeg)) {
        if (found == marker) {
            return data;
        }
    }
    ADD_FAILURE() << "no segment FF" << std::hex << int(marker);
    return {};
}

// Written as the common encoders write at quality 95: colour in 2 x 2 blocks, grey as one
// component, the standard's example tables scaled to steps of a tenth, a restart interval of
// one row of blocks and a marker after every row.
TEST(KrfhostCodecStripsFiles, JpegIsWrittenSubsampledWithScaledTablesAndARestartPerBlockRow) {
    struct Case {
        int32_t planes;
        std::vector<uint8_t> components; // id, sampling, table of each
        uint32_t mcuSide;
    };
    const Case cases[] = {{1, {1, 0x11, 0}, 8},
                          {2, {1, 0x11, 0}, 8},
                          {3, {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}, 16},
                          {4, {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}, 16}};
    for (const Case& c : cases) {
        const Image8 image = SmoothPicture(100, 330, c.planes);
        const std::vector<uint8_t> jpeg = EncodeImage(image, ImageFormat::jpeg);
        const std::vector<uint8_t> frame = Segment(jpeg, 0xC0);
        ASSERT_EQ(frame.size(), 6 + c.components.size()) << c.planes << " planes";
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 6, frame.end()), c.components);
        EXPECT_EQ(frame[1] << 8 | frame[2], 330);
        EXPECT_EQ(frame[3] << 8 | frame[4], 100);
        const std::vector<uint8_t> tables = Segment(jpeg, 0xDB);
        ASSERT_EQ(tables.size(), c.planes >= 3 ? 130u : 65u);
        // Zigzag starts of the luma table 16 11 12 14 12 and of the chroma table 17 18 18.
        EXPECT_EQ(std::vector<uint8_t>(tables.begin() + 1, tables.begin() + 6),
                  (std::vector<uint8_t>{2, 1, 1, 1, 1}));
        if (c.planes >= 3) {
            EXPECT_EQ(std::vector<uint8_t>(tables.begin() + 66, tables.begin() + 69),
                      (std::vector<uint8_t>{2, 2, 2}));
        }
        const std::vector<uint8_t> interval = Segment(jpeg, 0xDD);
        ASSERT_EQ(interval.size(), 2u);
        EXPECT_EQ(uint32_t(interval[0] << 8 | interval[1]), (100 + c.mcuSide - 1) / c.mcuSide);
        size_t restarts = 0;
        for (size_t at = 0; at + 1 < jpeg.size(); ++at) {
            restarts += jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7;
        }
        EXPECT_EQ(restarts, (330 + c.mcuSide - 1) / c.mcuSide - 1);
    }
}

// Room for the rows is made from the size of the data: a flat image inflates hundreds of times.
TEST(KrfhostCodecStripsFiles, FlatImagesThatInflateHundredsOfTimesReadWhole) {
    for (const uint8_t level : {0, 255}) {
        const Image8 flat(2000, 2000, 1, level);
        const std::vector<uint8_t> png = EncodeImage(flat, ImageFormat::png);
        EXPECT_LT(png.size(), flat.pixels.size() / 400);
        EXPECT_EQ(DecodeImage(png, ImageFormat::png, "x.png"), flat);
    }
}

// Layouts the plain reader leaves to the library, which must still read them its way.
TEST(KrfhostCodecStripsFiles, PalettesAndTransparentColoursReadAsTheLibraryReadsThem) {
    const std::vector<uint8_t> greyRows = {0, 10, 20, 0, 30, 40};
    const std::vector<uint8_t> rgbRows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 1, 2, 3};
    const std::vector<uint8_t> indexRows = {0, 0, 1, 0, 1, 0};
    const std::vector<uint8_t> palette = {255, 0, 0, 0, 0, 255};
    const std::vector<uint8_t> files[] = {
        HandMadePng(2, 2, 0, {{"tRNS", {0, 20}}}, greyRows),
        HandMadePng(2, 2, 2, {{"tRNS", {0, 4, 0, 5, 0, 6}}}, rgbRows),
        HandMadePng(2, 2, 3, {{"PLTE", palette}}, indexRows),
        HandMadePng(2, 2, 3, {{"PLTE", palette}, {"tRNS", {128}}}, indexRows),
        HandMadePng(2, 2, 2, {{"PLTE", palette}}, rgbRows), // a suggested palette only
    };
    for (const std::vector<uint8_t>& png : files) {
        const Image8 library = LibraryDecode(png);
        EXPECT_EQ(DecodeImage(png, ImageFormat::png, "x.png"), library)
            << "colour type " << int(png[25]) << ", " << library.planes << " channels";
    }
}

TEST(KrfhostCodecStripsFiles, DamagedFilesOfManyStripsAreRefusedWithTheReason) {
    const std::vector<uint8_t> png = EncodeImage(Picture(400, 2000, 3), ImageFormat::png);
    const std::vector<Chunk> chunks = Chunks(png);
    const Chunk& lastData = chunks[chunks.size() - 2];
    std::vector<uint8_t> flipped = png;
    flipped[lastData.at + 8 + lastData.length / 2] ^= 4;
    ExpectRefused(flipped, ImageFormat::png, "PNG chunk IDAT: checksum mismatch");
    std::vector<uint8_t> withoutLast(png.begin(), png.begin() + ptrdiff_t(lastData.at));
    withoutLast.insert(withoutLast.end(), png.end() - 12, png.end());
    ExpectRefused(withoutLast, ImageFormat::png, "truncated: 2000 rows declared, ");
    ExpectRefused(HandMadePng(2, 2, 2, {}, {0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 9, 1, 2, 3}),
                  ImageFormat::png, "invalid filter");
    ExpectRefused(HandMadePng(2, 2, 2, {{"ZZZZ", {1}}}, {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 1, 2, 3}),
                  ImageFormat::png, "cannot read in.img: ");

    const std::vector<uint8_t> jpeg = EncodeImage(Picture(64, 1200, 3), ImageFormat::jpeg);
    ExpectRefused(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + ptrdiff_t(jpeg.size() / 2)),
                  ImageFormat::jpeg, "truncated: the JPEG data ends early");
    ExpectRefused(std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 2), ImageFormat::jpeg,
                  "truncated: the JPEG data ends early");
    // A restart marker turned into another marker, or one missing: the strips cannot be trusted,
    // and the whole file's decoding says what is wrong. (Bits flipped inside an interval often
    // still decode: the format carries no checksum to tell.)
    size_t restart = 0;
    for (size_t at = 0, seen = 0; at + 1 < jpeg.size() && seen < 3; ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7 && ++seen == 3) {
            restart = at;
        }
    }
    ASSERT_NE(restart, 0u);
    const std::function<void(std::vector<uint8_t>&)> damages[] = {
        [&](std::vector<uint8_t>& b) { b[restart + 1] = 0xC4; },
        [&](std::vector<uint8_t>& b) {
            b.erase(b.begin() + ptrdiff_t(restart), b.begin() + ptrdiff_t(restart) + 2);
        },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
        std::vector<uint8_t> damaged = jpeg;
        damages[i](damaged);
        SCOPED_TRACE(i);
        ExpectRefused(damaged, ImageFormat::jpeg, "cannot read in.img: ");
    }
}

} // namespace
