#include "host/program/ImageCodec.h"

#include <gtest/gtest.h>

#include "host/program/JobError.h"

using veltane::host::Image8;

namespace {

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

TEST(KrfhostImageCodec, ExtensionsChooseTheFormat) {
    const std::pair<const char*, std::optional<ImageFormat>> inputs[] = {
        {"a.png", ImageFormat::png}, {"A.PNG", ImageFormat::png},  {"b.bmp", ImageFormat::bmp},
        {"c.tga", ImageFormat::tga}, {"d.jpg", ImageFormat::jpeg}, {"e.JPEG", ImageFormat::jpeg},
        {"f.ppm", ImageFormat::pnm}, {"g.pgm", ImageFormat::pnm},  {"h.gif", std::nullopt},
        {"i.psd", std::nullopt},     {"png", std::nullopt},        {"dir.png/x", std::nullopt},
    };
    for (const auto& [name, format] : inputs) {
        EXPECT_EQ(InputFormatOf(name), format) << name;
    }
    EXPECT_EQ(OutputFormatOf("x.jpeg"), ImageFormat::jpeg);
    EXPECT_EQ(OutputFormatOf("x.ppm"), std::nullopt);
    EXPECT_EQ(OutputFormatOf("x.pgm"), std::nullopt);
}

TEST(KrfhostImageCodec, LosslessFormatsKeepEveryByteOfEveryLayout) {
    // BMP stores grey as colour, so it reads back with three or four channels.
    struct Case {
        ImageFormat format;
        int32_t channels;
        int32_t readChannels;
    };
    const Case cases[] = {
        {ImageFormat::png, 1, 1}, {ImageFormat::png, 2, 2}, {ImageFormat::png, 3, 3},
        {ImageFormat::png, 4, 4}, {ImageFormat::tga, 1, 1}, {ImageFormat::tga, 3, 3},
        {ImageFormat::tga, 4, 4}, {ImageFormat::bmp, 3, 3}, {ImageFormat::bmp, 4, 4},
    };
    for (const Case& c : cases) {
        const Image8 image = Gradient(5, 3, c.channels);
        const std::vector<uint8_t> bytes = EncodeImage(image, c.format);
        const Image8 back = DecodeImage(bytes, c.format, "x");
        EXPECT_EQ(back.width, 5);
        EXPECT_EQ(back.height, 3);
        ASSERT_EQ(back.planes, c.readChannels) << FormatName(c.format) << c.channels;
        if (c.channels == c.readChannels) {
            EXPECT_EQ(back.pixels, image.pixels) << FormatName(c.format) << c.channels;
        }
    }
}

TEST(KrfhostImageCodec, JpegComesBackCloseAndWithoutAlpha) {
    Image8 flat;
    flat.width = 8;
    flat.height = 8;
    flat.planes = 4;
    flat.pixels.assign(8 * 8 * 4, 128);
    const Image8 back = DecodeImage(EncodeImage(flat, ImageFormat::jpeg), ImageFormat::jpeg, "x");
    ASSERT_EQ(back.planes, 3);
    for (const uint8_t byte : back.pixels) {
        EXPECT_NEAR(byte, 128, 2);
    }
}

TEST(KrfhostImageCodec, PortablePixmapsAreRead) {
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

// A PNG signature and header chunk; the codec reads sizes and depth from the header alone.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height, uint8_t depth) {
    std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (const uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
    }
    bytes.insert(bytes.end(), {depth, 0, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

struct BadFile {
    std::vector<uint8_t> bytes;
    ImageFormat format;
    const char* message;
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(KrfhostImageCodec, BadFilesAreRefusedWithTheReason) {
    const std::vector<uint8_t> png = EncodeImage(Gradient(4, 4, 3), ImageFormat::png);
    const std::vector<uint8_t> truncatedPng(png.begin(), png.begin() + png.size() / 2);
    const BadFile cases[] = {
        {{}, ImageFormat::png, "is empty"},
        {Bytes("hello, world"), ImageFormat::png, "is not a PNG file"},
        {png, ImageFormat::jpeg, "is not a JPEG file"},
        {png, ImageFormat::bmp, "is not a BMP file"},
        {png, ImageFormat::tga, "is not a TGA file"},
        {Bytes("P3\n1 1\n255\n1 2 3\n"), ImageFormat::pnm, "is not a PPM/PGM file"},
        {truncatedPng, ImageFormat::png, "cannot read"},
        {PngHeader(32768, 1, 8), ImageFormat::png, "32768 x 1 pixels"},
        {PngHeader(1, 40000, 8), ImageFormat::png, "at most 32767"},
        {Bytes("P6\n32768 2\n255\n"), ImageFormat::pnm, "at most 32767"},
        {PngHeader(2, 2, 16), ImageFormat::png, "16-bit samples"},
    };
    for (const BadFile& bad : cases) {
        try {
            DecodeImage(bad.bytes, bad.format, "in.img");
            ADD_FAILURE() << "accepted: " << bad.message;
        } catch (const JobError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("in.img"), std::string::npos) << message;
            EXPECT_NE(message.find(bad.message), std::string::npos) << message;
        }
    }
}

TEST(KrfhostImageCodec, TheLargestSideIsStillAccepted) {
    Image8 wide;
    wide.width = 32767;
    wide.height = 1;
    wide.planes = 1;
    wide.pixels.assign(32767, 9);
    const Image8 back = DecodeImage(EncodeImage(wide, ImageFormat::png), ImageFormat::png, "x");
    EXPECT_EQ(back.width, 32767);
    EXPECT_EQ(back.pixels, wide.pixels);
}

} // namespace
