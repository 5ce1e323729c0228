/*
 * Checks the image codec by encoding small images made in memory, decoding them again and
 * comparing pixels, and by decoding byte strings written out by hand. Most tests walk a table of
 * cases and add the case's name or values to a failure, so one bad row can be told from the
 * others. Gradient supplies pixels whose right values are known, Bytes turns text into file
 * contents, and Damaged with MarkerAt changes a good file at one chosen place. Refusals are
 * expected as JobError, whose text must name both the input and the reason. The last tests cover
 * EXIF orientation, first on bare pixels and then through a whole JPEG, and the largest side that
 * is accepted.
 */
#include "host/program/ImageCodec.h"

#include <functional>

#include <gtest/gtest.h>

#include "host/program/ExifOrientation.h"
#include "host/program/tests/PngHeaderFixture.h"

#include "host/program/JobError.h"

using veltane::host::Image8;
using namespace std::string_literals;

namespace {

// Fills the samples in storage order with i * 37 + 5 cut to a byte: 5, 42, 79, 116, 153, 190, 227,
// 8 and so on. As 37 is odd, no value repeats within 256 samples, so a swapped plane, a shifted
// row or a lost byte shows up when pixels are compared.
Image8 Gradient(int32_t width, int32_t height, int32_t channels) {
    Image8 image;
    image.width = width;
    image.height = height;
    image.planes = channels;
    for (int32_t i = 0; i < width * height * channels; ++i) {
        image.pixels.push_back(static_cast<uint8_t>(i * 37 + 5));
    }
    return image;
}

// The text arrives as a std::string, so a plain literal ends at its first zero byte on the way in.
// Contents with zero bytes need the s suffix or an explicit length.
std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(KrfhostImageCodec, ExtensionsChooseTheFormat) {
    // Letter case does not matter. The last two names hold no extension: "png" has no dot, and in
    // "dir.png/x" the dot belongs to the directory.
    const std::pair<const char*, std::optional<ImageFormat>> inputs[] = {
        {"a.png", ImageFormat::png}, {"A.PNG", ImageFormat::png},  {"b.bmp", ImageFormat::bmp},
        {"c.tga", ImageFormat::tga}, {"d.jpg", ImageFormat::jpeg}, {"e.JPEG", ImageFormat::jpeg},
        {"f.ppm", ImageFormat::pnm}, {"g.pgm", ImageFormat::pnm},  {"h.gif", std::nullopt},
        {"i.psd", std::nullopt},     {"png", std::nullopt},        {"dir.png/x", std::nullopt},
    };
    for (const auto& [name, format] : inputs) {
        EXPECT_EQ(InputFormatOf(name), format) << name;
    }
    // Writing accepts less than reading: .ppm and .pgm are read as pnm above but are no output
    // formats, while .pam is, since the pnm writer produces PAM.
    EXPECT_EQ(OutputFormatOf("x.jpeg"), ImageFormat::jpeg);
    EXPECT_EQ(OutputFormatOf("x.ppm"), std::nullopt);
    EXPECT_EQ(OutputFormatOf("x.pgm"), std::nullopt);
    EXPECT_EQ(OutputFormatOf("x.PAM"), ImageFormat::pnm);
}

// PAM keeps the planes of every kind and says what they are in its tuple type, which reading
// gives back; the other formats hold grey and RGB only and refuse to write the rest.
TEST(KrfhostImageCodec, PamWritesEveryKindOfPlanesAndReadsItBack) {
    struct Case {
        // Empty means the caller names no kind, and the encoder has to work out the tuple type
        // from the number of planes.
        std::optional<PlaneKind> kind;
        int32_t planes;
        const char* tupleType;
    };
    const Case cases[] = {
        {std::nullopt, 1, "GRAYSCALE"},
        {std::nullopt, 4, "RGB_ALPHA"},
        {std::nullopt, 5, "MULTICHANNEL"},
        {PlaneKind::grey, 2, "GRAYSCALE_ALPHA"},
        {PlaneKind::rgb, 3, "RGB"},
        {PlaneKind::cmyk, 4, "CMYK"},
        {PlaneKind::cmyk, 5, "CMYK_ALPHA"},
        {PlaneKind::lab, 3, "LAB"},
        {PlaneKind::lab, 4, "LAB_ALPHA"},
        {PlaneKind::duotone, 1, "DUOTONE"},
        {PlaneKind::duotone, 2, "DUOTONE_ALPHA"},
        {PlaneKind::multichannel, 2, "MULTICHANNEL"},
        {PlaneKind::multichannel, 5, "MULTICHANNEL"},
        {PlaneKind::multichannel, 16, "MULTICHANNEL"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.tupleType) + " of " + std::to_string(c.planes);
        const Image8 image = Gradient(5, 3, c.planes);
        const std::vector<uint8_t> bytes = EncodeImage(image, ImageFormat::pnm, c.kind);
        const std::string text(bytes.begin(), bytes.end());
        // The line breaks on both sides make this match a whole header line; without the last one,
        // a depth of 1 would also be found in "DEPTH 16".
        EXPECT_NE(text.find("\nDEPTH " + std::to_string(c.planes) + "\n"), std::string::npos)
            << name;
        // Also pins the order: the tuple type is the last line before ENDHDR.
        EXPECT_NE(text.find("\nTUPLTYPE " + std::string(c.tupleType) + "\nENDHDR\n"),
                  std::string::npos)
            << name;
        DecodeNotes notes;
        const Image8 back = DecodeImage(bytes, ImageFormat::pnm, "x.pam", &notes);
        EXPECT_EQ(back, image) << name;
        // The kind the reader should report when none was given: 1 or 2 planes are grey, 3 or 4
        // RGB, 5 or more multichannel. The unnamed case of 5 planes is thus expected back as
        // multichannel.
        const PlaneKind kind = c.kind.value_or(c.planes <= 2   ? PlaneKind::grey
                                               : c.planes <= 4 ? PlaneKind::rgb
                                                               : PlaneKind::multichannel);
        EXPECT_EQ(notes.planeKind, kind) << name;
        for (const ImageFormat other :
             {ImageFormat::png, ImageFormat::bmp, ImageFormat::tga, ImageFormat::jpeg}) {
            // FormatHolds and EncodeImage must agree. The encoder gets c.kind and not the derived
            // kind, so for the unnamed 5 planes it has to find out by itself that a PNG cannot
            // hold them.
            const bool holds = kind == PlaneKind::grey || kind == PlaneKind::rgb;
            EXPECT_EQ(FormatHolds(other, kind), holds) << name;
            if (!holds) {
                EXPECT_THROW(EncodeImage(image, other, c.kind), JobError) << name;
            }
        }
    }
}

// Planes of no named kind: up to four are grey or RGB as ever, five or more multichannel.
TEST(KrfhostImageCodec, PamWithoutATupleTypeIsMultichannelAboveFourPlanes) {
    // The depths lie on both sides of the limit of four. Up to four planes the notes name no kind
    // at all, unlike a file whose tuple type says GRAYSCALE or RGB, which the test above expects
    // to be reported as grey or rgb.
    for (const int32_t depth : {1, 2, 3, 4, 5, 7, 16}) {
        // One pixel, so the data is exactly one byte for each plane.
        const std::string file = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH " + std::to_string(depth) +
                                 "\nMAXVAL 255\nENDHDR\n" + std::string(size_t(depth), '\x21');
        DecodeNotes notes;
        const Image8 image = DecodeImage(Bytes(file), ImageFormat::pnm, "x.pam", &notes);
        EXPECT_EQ(image.planes, depth);
        EXPECT_EQ(notes.planeKind,
                  depth > 4 ? std::optional(PlaneKind::multichannel) : std::nullopt)
            << depth;
    }
}

TEST(KrfhostImageCodec, LosslessFormatsKeepEveryByteOfEveryLayout) {
    // BMP stores grey as colour, so it reads back with three or four channels.
    struct Case {
        ImageFormat format;
        int32_t channels;
        // Planes expected after reading. Where this equals channels the pixels must match byte for
        // byte; where it is larger, grey was spread over three colours.
        int32_t readChannels;
    };
    const Case cases[] = {
        {ImageFormat::png, 1, 1}, {ImageFormat::png, 2, 2}, {ImageFormat::png, 3, 3},
        {ImageFormat::png, 4, 4}, {ImageFormat::tga, 1, 1}, {ImageFormat::tga, 3, 3},
        {ImageFormat::tga, 4, 4}, {ImageFormat::bmp, 3, 3}, {ImageFormat::bmp, 4, 4},
        {ImageFormat::tga, 2, 2}, {ImageFormat::bmp, 1, 3}, {ImageFormat::bmp, 2, 4},
    };
    for (const Case& c : cases) {
        const Image8 image = Gradient(5, 3, c.channels);
        const std::vector<uint8_t> bytes = EncodeImage(image, c.format);
        const Image8 back = DecodeImage(bytes, c.format, "x");
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        // An assertion that ends the test, because the loop below computes its indexes from
        // readChannels and would read outside the pixels if the plane count were different.
        ASSERT_EQ(back.planes, c.readChannels) << FormatName(c.format) << c.channels;
        if (c.channels == c.readChannels) {
            EXPECT_EQ(back.pixels, image.pixels) << FormatName(c.format) << c.channels;
        }
        // Grey in colour: each colour of a pixel is the grey, and alpha stays alpha.
        for (size_t pixel = 0; c.channels < c.readChannels && pixel < 15; ++pixel) {
            for (int32_t plane = 0; plane < c.readChannels; ++plane) {
                // Planes 0 to 2 come from the grey sample, plane 3 from the alpha after it. For
                // BMP with 2 channels, pixel 1 is written as 79, 116 and must read back as 79, 79,
                // 79, 116.
                const int32_t from = plane < 3 ? 0 : 1;
                EXPECT_EQ(back.pixels[pixel * size_t(c.readChannels) + size_t(plane)],
                          image.pixels[pixel * size_t(c.channels) + size_t(from)])
                    << FormatName(c.format) << c.channels << " pixel " << pixel;
            }
        }
    }
}

TEST(KrfhostImageCodec, JpegComesBackCloseAndWithoutAlpha) {
    Image8 flat;
    flat.width = 8;
    flat.height = 8;
    flat.planes = 4;
    // One even block of 8 x 8, because JPEG is lossy: without detail to lose, the samples stay
    // within 2 of 128. Alpha is set to 128 too, but the plane count of 3 shows that it is dropped.
    flat.pixels.assign(8 * 8 * 4, 128);
    const Image8 back = DecodeImage(EncodeImage(flat, ImageFormat::jpeg), ImageFormat::jpeg, "x");
    ASSERT_EQ(back.planes, 3);
    for (const uint8_t byte : back.pixels) {
        EXPECT_NEAR(byte, 128, 2);
    }
}

TEST(KrfhostImageCodec, PortablePixmapsAreRead) {
    // Neither this string nor the one below holds a zero byte, so building it from a plain literal
    // keeps the whole file.
    const std::string ppm = "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
    const Image8 colour =
        DecodeImage(std::span(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size()),
                    ImageFormat::pnm, "x.ppm");
    EXPECT_EQ(colour.planes, 3);
    EXPECT_EQ(colour.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    const std::string pgm = "P5\n3 1\n255\n\x07\x08\x09";
    const Image8 grey =
        DecodeImage(std::span(reinterpret_cast<const uint8_t*>(pgm.data()), pgm.size()),
                    ImageFormat::pnm, "x.pgm");
    EXPECT_EQ(grey.planes, 1);
    EXPECT_EQ(grey.pixels, (std::vector<uint8_t>{7, 8, 9}));
}

// Every Netpbm kind, plain and raw, against pixels worked out by hand: each sample v of maximum m
// is round(v x 255 / m).
TEST(KrfhostImageCodec, NetpbmFilesAreReadAsTheFormatsDefineThem) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t width;
        int32_t planes;
        std::vector<uint8_t> pixels;
        // Whether the notes must say that samples were reduced to 8 bits. That goes by the
        // declared maximum: true above 255, so for 1000 as well as 65535, and false for 100 or 15
        // although those samples are scaled too.
        bool reduced;
    };
    // In bitmaps 1 is black, so it reads as 0 and 0 reads as 255. Raw bitmap rows fill whole
    // bytes: 9 pixels take 2 bytes, and the seven low bits of 0x7F are padding that must not
    // become pixels. Samples above 8 bits have the high byte first: 0x8000 is 32768, and 32768 x
    // 255 / 65535 = 127.502 gives 128, while 0x0080 gives 0.498 and so 0. Halves go up: 50 of 100
    // is 127.5 and gives 128.
    const Case cases[] = {
        {"plain bitmap", "P1\n3 2\n1 0 1\n011", 3, 1, {0, 255, 0, 255, 0, 0}, false},
        {"raw bitmap",
         "P4\n# two rows of nine\n9 2\n\xAA\x80\x00\x7F"s,
         9,
         1,
         {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         false},
        {"plain grey of maximum 255", "P2\n2 1\n255\n7 200\n", 2, 1, {7, 200}, false},
        {"plain grey of maximum 100", "P2 2 1 100 100 50", 2, 1, {255, 128}, false},
        {"plain colour of maximum 1",
         "P3\n1 2\n1\n1 0 1\n0 1 0\n",
         1,
         3,
         {255, 0, 255, 0, 255, 0},
         false},
        {"raw grey of maximum 100", "P5\n3 1\n100\n\x64\x00\x32"s, 3, 1, {255, 0, 128}, false},
        {"raw grey of maximum 1", "P5\n2 1\n1\n\x01\x00"s, 2, 1, {255, 0}, false},
        {"raw colour of maximum 15", "P6\n1 1\n15\n\x0F\x07\x00"s, 1, 3, {255, 119, 0}, false},
        {"raw grey of 16 bits",
         "P5\n3 1\n65535\n\xFF\xFF\x80\x00\x00\x80"s,
         3,
         1,
         {255, 128, 0},
         true},
        {"raw colour of maximum 1000",
         "P6\n1 1\n1000\n\x03\xE8\x01\xF4\x00\x02"s,
         1,
         3,
         {255, 128, 1},
         true},
        {"plain grey of 16 bits", "P2\n2 1\n65535\n65535 257\n", 2, 1, {255, 1}, true},
        {"PAM grey",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n\x05\x06",
         2,
         1,
         {5, 6},
         false},
        {"PAM grey with alpha",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 100\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n\x32\x64",
         1,
         2,
         {128, 255},
         false},
        {"PAM RGB with a comment",
         "P7\n# made by hand\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE "
         "RGB\nENDHDR\n\x01\x02\x03",
         1,
         3,
         {1, 2, 3},
         false},
        {"PAM RGB with alpha of 16 bits",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n\xFF\xFF\x00\x00\x80\x00\x00\x80"s,
         1,
         4,
         {255, 0, 128, 0},
         true},
        {"PAM without a tuple type",
         "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\x09\x08\x07",
         1,
         3,
         {9, 8, 7},
         false},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a flag set by one file cannot carry over to the next.
        DecodeNotes notes;
        const std::vector<uint8_t> bytes = Bytes(c.bytes);
        // A refusal is turned into a failure with the case's name, and the loop goes on to the
        // remaining files.
        try {
            const Image8 image = DecodeImage(bytes, ImageFormat::pnm, "x.pnm", &notes);
            EXPECT_EQ(image.width, c.width) << c.name;
            EXPECT_EQ(image.planes, c.planes) << c.name;
            // The table gives no height; it follows from the pixel count. The raw bitmap has 18
            // samples, 9 wide with 1 plane, so 2 rows.
            EXPECT_EQ(image.height, int32_t(c.pixels.size() / size_t(c.width * c.planes)))
                << c.name;
            EXPECT_EQ(image.pixels, c.pixels) << c.name;
            EXPECT_EQ(notes.reducedTo8Bits, c.reduced) << c.name;
        } catch (const JobError& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
}

struct BadFile {
    std::vector<uint8_t> bytes;
    ImageFormat format;
    // A part of the expected error text, not the whole of it; it is looked up as a substring.
    const char* message;
};

// Takes the file by value, so the damage is done to a copy and the same png, jpeg or tall file can
// serve many cases.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes,
                             const std::function<void(std::vector<uint8_t>&)>& damage) {
    damage(bytes);
    return bytes;
}

// Where the first segment with this marker starts (its 0xFF), in a file of the host's own.
size_t MarkerAt(const std::vector<uint8_t>& bytes, uint8_t marker) {
    // Starts after the two bytes of the start marker and compares byte pairs without following
    // segment lengths, so a matching pair inside an earlier segment's contents would be taken as
    // well.
    for (size_t at = 2; at + 1 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == marker) {
            return at;
        }
    }
    // The failure is recorded but does not stop the test; the caller goes on with position 0.
    ADD_FAILURE() << "no marker " << int(marker);
    return 0;
}

TEST(KrfhostImageCodec, BadFilesAreRefusedWithTheReason) {
    // The encoder's own output is the starting point, so the one change made to it below is what
    // accounts for the refusal.
    const std::vector<uint8_t> png = EncodeImage(Gradient(4, 4, 3), ImageFormat::png);
    const std::vector<uint8_t> jpeg = EncodeImage(Gradient(16, 16, 3), ImageFormat::jpeg);
    // A Huffman table counted after the scan, where the decoder reads tables too: 255 codes of
    // 15 bits and 2 of 16.
    // A restart marker after every row of blocks (16 rows at 4:2:0, so 13 of them); its one scan
    // names components 1, 2 and 3.
    const std::vector<uint8_t> tall = EncodeImage(Gradient(16, 200, 3), ImageFormat::jpeg);
    // Gives the position of the first coded byte. The two bytes after the marker are the header's
    // length, high byte first, and count themselves but not the marker. With three components the
    // length is 12, so the data starts 14 bytes after the marker's 0xFF.
    const auto scanDataAt = [](const std::vector<uint8_t>& b) {
        const size_t scan = MarkerAt(b, 0xDA);
        return scan + 2 + size_t(b[scan + 2] << 8 | b[scan + 3]);
    };
    // After marker and length (0x13 = 19: 2 for itself, 1 for class and number, 16 counts) comes
    // 0x10, AC table 0, and then the counts of codes of 1 to 16 bits. The last two, 255 and 2, add
    // up to 257, one more than a table may hold. The counts start at offset 5, so the case that
    // changes offset 20 sets the number of 16-bit codes.
    const std::vector<uint8_t> tableAfterScan = {0xFF, 0xC4, 0x00, 0x13, 0x10, 0, 0, 0, 0,    0, 0,
                                                 0,    0,    0,    0,    0,    0, 0, 0, 0xFF, 2};
    const std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + png.size() / 2);
    // Only whole rows count as present. The 4 x 2 grey file has 7 bytes, so 1 row; 2 RGB pixels of
    // 16 bits need 12 bytes, so 16 bytes are 1 row. A BMP row of 5 RGB pixels is 15 bytes padded
    // to 16, and the cut leaves 3 rows and 14 bytes, so the fourth does not count. Byte 20 of the
    // PNG is the top byte of its height, yet the checksum must be what is reported, not an absurd
    // size.
    const BadFile cases[] = {
        {{}, ImageFormat::png, "is empty"},
        {Bytes("hello, world"), ImageFormat::png, "is not a PNG file"},
        {png, ImageFormat::jpeg, "is not a JPEG file"},
        {png, ImageFormat::bmp, "is not a BMP file"},
        {png, ImageFormat::tga, "is not a TGA file"},
        {Bytes("P8\n1 1\n255\n1 2 3\n"), ImageFormat::pnm, "is not a PPM/PGM file"},
        {truncatedPng, ImageFormat::png, "cannot read"},
        {PngHeaderOnly(32768, 1, 8), ImageFormat::png, "32768 x 1 pixels"},
        {PngHeaderOnly(1, 40000, 8), ImageFormat::png, "at most 32767"},
        {Bytes("P6\n32768 2\n255\n"), ImageFormat::pnm, "at most 32767"},
        // 16-bit PNG is read (reduced to 8 bits): only the missing image data stops this one.
        {PngHeaderOnly(2, 2, 16), ImageFormat::png, "truncated: the PNG ends without its IEND"},
        {PngHeaderOnly(0, 2, 8), ImageFormat::png, "its header declares 0 x 2 pixels"},
        {Bytes("P6\n3 0\n255\n"), ImageFormat::pnm, "its header declares 3 x 0 pixels"},
        {Bytes("P5\n# a comment\n4 2\n255\n1234567"), ImageFormat::pnm,
         "truncated: 2 rows declared, 1 present"},
        {Bytes("P6\n2 2\n65535\n" + std::string(16, 'x')), ImageFormat::pnm,
         "truncated: 2 rows declared, 1 present"},
        {Bytes("P5\n2 1\n100\n\x64\x65"), ImageFormat::pnm,
         "a sample of 101 exceeds the maximum of 100 that the header declares"},
        {Bytes("P5\n1 1\n1000\n\x03\xE9"), ImageFormat::pnm, "a sample of 1001 exceeds"},
        {Bytes("P2\n2 1\n9\n3 10\n"), ImageFormat::pnm, "a sample of 10 exceeds the maximum of 9"},
        {Bytes("P3\n2 2\n255\n1 2 3 4 5 6 7 8"), ImageFormat::pnm,
         "truncated: 2 rows declared, 1 present"},
        {Bytes("P2\n2 1\n255\n1 x"), ImageFormat::pnm, "holds something other than numbers"},
        {Bytes("P1\n3 1\n1 0 2"), ImageFormat::pnm, "holds something other than 0 and 1"},
        {Bytes("P4\n9 2\n\xFF\x80\xFF"), ImageFormat::pnm, "truncated: 2 rows declared, 1 present"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 17\nMAXVAL 255\nENDHDR\n" + std::string(17, 'x')),
         ImageFormat::pnm, "the PAM file has 17 planes; the host reads 1 to 16"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 0\nMAXVAL 255\nENDHDR\n"), ImageFormat::pnm,
         "the PAM file has 0 planes; the host reads 1 to 16"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE HSV\nENDHDR\n123"),
         ImageFormat::pnm, "the PAM tuple type HSV is not one the host reads"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE MULTICHANNEL_ALPHA\n"
               "ENDHDR\n12"),
         ImageFormat::pnm, "the PAM tuple type MULTICHANNEL_ALPHA is not one the host reads"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n123"),
         ImageFormat::pnm, "the PAM tuple type CMYK has 4 planes, but the header declares 3"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE LAB_ALPHA\nENDHDR\n123"),
         ImageFormat::pnm, "the PAM tuple type LAB_ALPHA has 4 planes, but the header declares 3"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n1234"),
         ImageFormat::pnm, "the PAM tuple type RGB_ALPHA has 4 planes, but the header declares 3"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n1"), ImageFormat::pnm,
         "the PAM header has no DEPTH line"},
        {Bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"), ImageFormat::pnm,
         "the PAM header ends before its ENDHDR line"},
        {Bytes("P6\n2 2"), ImageFormat::pnm, "header is cut short or malformed"},
        {Bytes("P5\n4 1\n22222222222222\n1234"), ImageFormat::pnm,
         "declares samples up to 4294967295; the format allows 1 to 65535"},
        {Bytes("P5\n4 1\n0\n1234"), ImageFormat::pnm, "declares samples up to 0"},
        {Bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF"), ImageFormat::jpeg,
         "truncated: the JPEG ends before its frame header"},
        {Damaged(png, [](auto& b) { b[20] ^= 0x80; }), ImageFormat::png,
         "PNG chunk IHDR: checksum mismatch"},
        {Damaged(EncodeImage(Gradient(5, 6, 3), ImageFormat::bmp),
                 [](auto& b) { b.resize(54 + 16 * 3 + 14); }),
         ImageFormat::bmp, "truncated: 6 rows declared, 3 present"},
        {Damaged(EncodeImage(Gradient(5, 6, 3), ImageFormat::bmp), [](auto& b) { b[30] = 0xFF; }),
         ImageFormat::bmp,
         "the BMP uses compression 255; the host reads uncompressed BMP files only"},
        {Damaged(EncodeImage(Gradient(5, 6, 3), ImageFormat::bmp), [](auto& b) { b.resize(40); }),
         ImageFormat::bmp, "truncated: the BMP header needs 54 bytes, the file has 40"},
        // 32 bits with bit fields, whose header of 56 bytes (its alpha mask last) the file cuts.
        {Damaged(EncodeImage(Gradient(2, 1, 3), ImageFormat::bmp),
                 [](auto& b) {
                     // The size of the info header, which follows a file header of 14 bytes: 14 +
                     // 56 = 70 bytes are needed. Bytes 28 and 30 are the bits per pixel and the
                     // compression, where 3 means bit fields.
                     b[14] = 56;
                     b[28] = 32;
                     b[30] = 3;
                     b.resize(60);
                 }),
         ImageFormat::bmp, "truncated: the BMP header needs 70 bytes, the file has 60"},
        {Damaged(jpeg, [](auto& b) { b[MarkerAt(b, 0xC4) + 20] = 0xFF; }), ImageFormat::jpeg,
         "codes; a table holds at most 256"},
        {Damaged(
             jpeg,
             [&](auto& b) { b.insert(b.end() - 2, tableAfterScan.begin(), tableAfterScan.end()); }),
         ImageFormat::jpeg,
         "the JPEG's Huffman table 0 declares 257 codes; a table holds at most 256"},
        // The decoder takes a marker in the coded data for the data's end and makes up the
        // rest of the image.
        {Damaged(tall,
                 [&](auto& b) {
                     // Puts an end marker after four bytes of coded data; what followed them stays
                     // in the file behind it.
                     b.insert(b.begin() + long(scanDataAt(b) + 4), {0xFF, 0xD9});
                 }),
         ImageFormat::jpeg, "truncated: the JPEG data ends early"},
        {Damaged(tall,
                 [](auto& b) {
                     // 0xD0 is the first restart marker. The image is one MCU wide, so it stands
                     // after the first MCU, and without it the data of the first two run together.
                     const size_t restart = MarkerAt(b, 0xD0);
                     b.erase(b.begin() + long(restart), b.begin() + long(restart) + 2);
                 }),
         ImageFormat::jpeg, "the JPEG data lacks the restart marker after 1 of its 13 MCUs"},
        {Damaged(tall, [](auto& b) { b[MarkerAt(b, 0xDA) + 6] = 0x33; }), ImageFormat::jpeg,
         "a scan of the JPEG uses DC Huffman table 3, which the file does not define"},
        {Damaged(tall, [](auto& b) { b[MarkerAt(b, 0xDA) + 9] = 2; }), ImageFormat::jpeg,
         "a scan of the JPEG names its component 2 twice"},
        // Its scan header cut after the second component's tables, which name a DC table
        // nobody defined.
        {Damaged(tall,
                 [](auto& b) {
                     // From offset 5 the scan header holds pairs, a component's number and then
                     // its tables, with DC in the high half of the byte and AC in the low. Offsets
                     // 6 and 8 are therefore the tables of the first and second component, and 9
                     // is the number of the third, which the cases above change. Here 0x30 names
                     // DC table 3, but the file ends right after it, and the cut must be reported
                     // rather than the table.
                     const size_t scan = MarkerAt(b, 0xDA);
                     b[scan + 8] = 0x30;
                     b.resize(scan + 9);
                 }),
         ImageFormat::jpeg, "truncated: the JPEG ends inside a scan header"},
        // Its frame made 8000 x 8000: a million blocks, far more than its bytes can code.
        {Damaged(jpeg,
                 [](auto& b) {
                     // In the frame header the height is at offset 5 and the width at 7, each with
                     // the high byte first: 8000 is 31 x 256 + 64.
                     const size_t frame = MarkerAt(b, 0xC0);
                     for (const size_t at : {frame + 5, frame + 7}) {
                         b[at] = 8000 >> 8;
                         b[at + 1] = 8000 & 0xFF;
                     }
                 }),
         ImageFormat::jpeg, "bytes cannot hold the JPEG data of 8000 x 8000 pixels"},
        // Run-length colour-mapped, a map of two entries, one pixel of 0 bits in one packet.
        {std::vector<uint8_t>{0, 1, 9, 0, 0, 2, 0, 24, 0, 0, 0, 0,   1,
                              0, 1, 0, 0, 0, 1, 2, 3,  4, 5, 6, 0x80},
         ImageFormat::tga, "the TGA header declares pixels of 0 bits"},
        // Made progressive, its scan one of AC coefficients with a table nobody defined.
        {Damaged(tall,
                 [](auto& b) {
                     // Turns the baseline frame marker into the progressive one. In the scan, 0x03
                     // names DC table 0 and AC table 3, and offset 11 is the first coefficient:
                     // starting at 1 leaves out the DC coefficient, so the AC table is the one
                     // needed.
                     b[MarkerAt(b, 0xC0) + 1] = 0xC2;
                     const size_t scan = MarkerAt(b, 0xDA);
                     b[scan + 6] = 0x03;
                     b[scan + 11] = 1;
                 }),
         ImageFormat::jpeg,
         "a scan of the JPEG uses AC Huffman table 3, which the file does not define"},
    };
    for (const BadFile& bad : cases) {
        try {
            DecodeImage(bad.bytes, bad.format, "in.img");
            // Reached when the decoder did not throw. Without this line an accepted bad file would
            // pass unnoticed.
            ADD_FAILURE() << "accepted: " << bad.message;
        } catch (const JobError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("in.img"), std::string::npos) << message;
            EXPECT_NE(message.find(bad.message), std::string::npos) << message;
        }
    }
}

TEST(KrfhostImageCodec, WholeFilesWithSlackStillPass) {
    // A BMP whose last row lacks its padding, and a PPM with a comment and bytes after its data.
    std::vector<uint8_t> bmp = EncodeImage(Gradient(5, 2, 3), ImageFormat::bmp);
    // A row of 5 RGB pixels is 15 bytes and one of padding, so dropping the file's last byte loses
    // no pixel. The BMP refused above lacked a byte of pixel data instead.
    bmp.resize(bmp.size() - 1);
    EXPECT_EQ(DecodeImage(bmp, ImageFormat::bmp, "x").height, 2);
    // The header's fields may share a line and the comment runs to the line's end. One RGB pixel
    // takes three bytes, and the rest is ignored.
    const std::vector<uint8_t> ppm = Bytes("P6 # size next\n1 1 255\n\x01\x02\x03 and more");
    EXPECT_EQ(DecodeImage(ppm, ImageFormat::pnm, "x").pixels, (std::vector<uint8_t>{1, 2, 3}));
}

// A 3 x 2 grey image 1 2 3 / 4 5 6 turned each way the EXIF orientations name.
TEST(KrfhostImageCodec, OrientationsTurnAndMirrorAsViewersShowThem) {
    Image8 image;
    image.width = 3;
    image.height = 2;
    image.planes = 1;
    image.pixels = {1, 2, 3, 4, 5, 6};
    // Orientations 2 to 4 mirror or half-turn and keep 3 x 2. From 5 on rows become columns: 6 is
    // a quarter turn clockwise, so the left column read upwards, 4 1, becomes the top row, giving
    // 4 1 / 5 2 / 6 3.
    const std::pair<int, std::vector<uint8_t>> turns[] = {
        {1, {1, 2, 3, 4, 5, 6}}, {2, {3, 2, 1, 6, 5, 4}}, {3, {6, 5, 4, 3, 2, 1}},
        {4, {4, 5, 6, 1, 2, 3}}, {5, {1, 4, 2, 5, 3, 6}}, {6, {4, 1, 5, 2, 6, 3}},
        {7, {6, 3, 5, 2, 4, 1}}, {8, {3, 6, 2, 5, 1, 4}},
    };
    for (const auto& [orientation, pixels] : turns) {
        const Image8 turned = Oriented(image, orientation);
        EXPECT_EQ(turned.width, orientation >= 5 ? 2 : 3) << orientation;
        EXPECT_EQ(turned.pixels, pixels) << orientation;
    }
}

// A JPEG with an EXIF block put right after its start marker.
std::vector<uint8_t> WithExifOrientation(const std::vector<uint8_t>& jpeg, bool bigEndian,
                                         uint16_t orientation) {
    // The TIFF header: byte order mark, the number 42, and the offset 8 of the first directory,
    // which follows directly. The length is passed because the literals contain zero bytes.
    std::vector<uint8_t> tiff = bigEndian ? Bytes(std::string("MM\0\x2a\0\0\0\x08", 8))
                                          : Bytes(std::string("II\x2a\0\x08\0\0\0", 8));
    // Writes in the byte order that the header announced, so the same calls build both variants.
    const auto put16 = [&](uint16_t value) {
        tiff.push_back(uint8_t(bigEndian ? value >> 8 : value));
        tiff.push_back(uint8_t(bigEndian ? value : value >> 8));
    };
    put16(2);      // entries
    // An entry is 12 bytes: tag, type, a four-byte count and a four-byte value. This one comes
    // first so that the reader has to step over a foreign entry to find the orientation.
    put16(0x010F); // the camera maker, skipped
    put16(2);
    tiff.insert(tiff.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    put16(0x0112); // orientation: a short, one value
    put16(3);
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<uint8_t>{0, 0, 0, 1}
                                      : std::initializer_list<uint8_t>{1, 0, 0, 0});
    // A short fills the first two bytes of the four-byte value field in either byte order; the
    // zero after it fills the rest.
    put16(orientation);
    put16(0);
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The segment length is stored high byte first whatever the TIFF order, and leaves out the two
    // marker bytes. Here the segment has 10 + 34 = 44 bytes, so the length is 42. It can be set
    // only now that the contents are in place.
    segment[2] = uint8_t((segment.size() - 2) >> 8);
    segment[3] = uint8_t(segment.size() - 2);
    // The start marker has to remain the first two bytes of the file, so the segment goes between
    // it and the rest.
    std::vector<uint8_t> bytes(jpeg.begin(), jpeg.begin() + 2);
    bytes.insert(bytes.end(), segment.begin(), segment.end());
    bytes.insert(bytes.end(), jpeg.begin() + 2, jpeg.end());
    return bytes;
}

TEST(KrfhostImageCodec, AJpegIsReadTurnedAsItsExifOrientationSays) {
    // 32 x 16: red on the left, blue on the right; turned a quarter clockwise, red is on top.
    Image8 image;
    image.width = 32;
    image.height = 16;
    image.planes = 3;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            const bool left = x < 16;
            image.pixels.insert(image.pixels.end(),
                                {uint8_t(left ? 220 : 10), 10, uint8_t(left ? 10 : 220)});
        }
    }
    const std::vector<uint8_t> jpeg = EncodeImage(image, ImageFormat::jpeg);
    for (const bool bigEndian : {false, true}) {
        const std::vector<uint8_t> turned = WithExifOrientation(jpeg, bigEndian, 6);
        EXPECT_EQ(JpegOrientation(turned), 6);
        const Image8 back = DecodeImage(turned, ImageFormat::jpeg, "x.jpg");
        ASSERT_EQ(back.width, 16);
        ASSERT_EQ(back.height, 32);
        // Row 4, column 8 of an image now 16 wide, plane 0; the next check takes row 28, plane 2.
        // Both rows are well away from the colour edge at row 16, and 150 leaves room for JPEG
        // loss between 10 and 220.
        EXPECT_GT(back.pixels[(4 * 16 + 8) * 3], 150) << "red on top";
        EXPECT_GT(back.pixels[(28 * 16 + 8) * 3 + 2], 150) << "blue below";
    }
    // Without an EXIF block, or with a value outside 1 to 8, the orientation is 1 and the image
    // keeps its 32 x 16.
    EXPECT_EQ(JpegOrientation(jpeg), 1);
    EXPECT_EQ(JpegOrientation(WithExifOrientation(jpeg, false, 9)), 1) << "out of range";
    EXPECT_EQ(DecodeImage(jpeg, ImageFormat::jpeg, "x.jpg").width, 32);
}

TEST(KrfhostImageCodec, TheLargestSideIsStillAccepted) {
    Image8 wide;
    // The upper limit itself; a width of 32768 is among the files refused above. One row of one
    // plane keeps the test small.
    wide.width = 32767;
    wide.height = 1;
    wide.planes = 1;
    wide.pixels.assign(32767, 9);
    const Image8 back = DecodeImage(EncodeImage(wide, ImageFormat::png), ImageFormat::png, "x");
    EXPECT_EQ(back.width, 32767);
    EXPECT_EQ(back.pixels, wide.pixels);
}

} // namespace
