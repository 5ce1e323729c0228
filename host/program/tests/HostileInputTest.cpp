// Files of every kind the host reads, as other programs write them and as an attacker would:
// each is read as its format defines it (the run matches the engine over the pixels the file
// stands for) or refused with the true reason and nothing written.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "host/program/tests/EngineDirect.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"

using veltane::host::Image8;

namespace {

// Ten pixels fill neither whole bytes at 1 bit each nor a multiple of 4 bytes at 8 bits, so the
// bitmap and BMP files need padding at the end of each row. Both sizes also fit the single byte
// that the TGA header below gives them.
constexpr int32_t width = 10;
constexpr int32_t height = 7;

// A Netpbm file of the test picture with samples of `maximum`, and the 8-bit image it stands
// for: each sample v read as the nearest integer to v x 255 / maximum.
struct Netpbm {
    std::string bytes;
    Image8 meaning;
};

// The kind is the digit after the P: '2' and '3' write samples as decimal text, the others as
// bytes, and '7' has a header of named fields. The channel count is not checked against the kind,
// so the caller has to pair them, such as '5' with 1 and '6' with 3.
Netpbm NetpbmOf(char kind, int32_t channels, uint32_t maximum, const char* tupleType = nullptr) {
    const Image8 picture = TestPicture(width, height, channels);
    Netpbm file;
    file.meaning = picture;
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    if (kind == '7') {
        file.bytes = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                     "\nDEPTH " + std::to_string(channels) + "\nMAXVAL " + std::to_string(maximum) +
                     "\n" + (tupleType ? std::string("TUPLTYPE ") + tupleType + "\n" : "") +
                     "ENDHDR\n";
    } else {
        // The comment line stands between the magic number and the size, where a reader has to
        // skip it.
        file.bytes = std::string("P") + kind + "\n# written by the test\n" + size + "\n" +
                     std::to_string(maximum) + "\n";
    }
    const bool plain = kind == '2' || kind == '3';
    for (size_t index = 0; index < picture.pixels.size(); ++index) {
        const uint32_t sample =
            uint32_t(std::lround(double(picture.pixels[index]) * maximum / 255.0));
        // The meaning is worked out from the rounded sample, not from the picture, because the
        // file holds no more than that. With a maximum of 100, a pixel of 180 is stored as 71 and
        // stands for 181; with a maximum of 1 it is stored as 1 and stands for 255.
        file.meaning.pixels[index] = uint8_t(std::lround(double(sample) * 255.0 / maximum));
        if (plain) {
            // Lines break after every seventh sample, whatever the row length, so a reader that
            // takes lines for rows would go wrong.
            file.bytes += std::to_string(sample) + (index % 7 == 6 ? "\n" : " ");
        } else if (maximum > 255) {
            // Netpbm stores a sample in two bytes, high byte first, once the maximum is above 255.
            file.bytes += {char(sample >> 8), char(sample & 0xFF)};
        } else {
            file.bytes += char(sample);
        }
    }
    return file;
}

// A 1-bit PBM of black and white halves, and what it stands for.
Netpbm Bitmap(bool plain) {
    Netpbm file;
    file.meaning.width = width;
    file.meaning.height = height;
    file.meaning.planes = 1;
    file.bytes = std::string(plain ? "P1\n" : "P4\n") + std::to_string(width) + " " +
                 std::to_string(height) + "\n";
    for (int32_t y = 0; y < height; ++y) {
        uint32_t bits = 0;
        for (int32_t x = 0; x < width; ++x) {
            const bool black = (x + y) % 5 < 2;
            // In a PBM a set bit is black, the opposite of a grey sample, so 1 stands for 0 and 0
            // for 255.
            file.meaning.pixels.push_back(black ? 0 : 255);
            if (plain) {
                // The digits stand without spaces between them, which the plain bitmap format
                // allows.
                file.bytes += black ? "1" : "0";
            }
            bits = bits << 1 | (black ? 1 : 0);
        }
        if (!plain) {
            // Moves the first pixel to the top bit of the first byte. Row 0 is 1100011000, which
            // becomes the bytes 0xC6 0x00. Two bytes a row hold for widths from 9 to 16.
            bits <<= 16 - width; // two bytes a row, padded
            file.bytes += {char(bits >> 8), char(bits & 0xFF)};
        } else {
            file.bytes += "\n";
        }
    }
    return file;
}

// An 8-bit BMP of the given palette whose pixels are `index(x, y)`.
std::string PalettedBmp(const std::vector<uint32_t>& palette,
                        const std::function<uint8_t(int32_t, int32_t)>& index) {
    // BMP rows are padded to a multiple of 4 bytes, so 10 pixels take 12. With two colours the
    // pixels start at byte 62 and the file is 146 bytes long.
    const uint32_t rowBytes = (width + 3) / 4 * 4;
    const uint32_t dataAt = 14 + 40 + uint32_t(palette.size()) * 4;
    std::string bytes;
    // Writes the low `count` bytes of the value, lowest first, as BMP stores its numbers.
    const auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes += char(value >> (8 * i));
        }
    };
    bytes += "BM";
    put(dataAt + rowBytes * height, 4);
    put(0, 4);
    put(dataAt, 4);
    put(40, 4);
    put(width, 4);
    // A positive height means that rows are stored from the bottom up, which the loop at the end
    // follows.
    put(height, 4);
    put(1, 2);
    put(8, 2);
    put(0, 4);
    put(rowBytes * height, 4);
    put(2835, 4);
    put(2835, 4);
    put(uint32_t(palette.size()), 4); // colours used
    put(0, 4);
    for (const uint32_t colour : palette) {
        put(colour, 4); // blue, green, red, reserved
    }
    for (int32_t y = height - 1; y >= 0; --y) { // bottom row first
        for (uint32_t x = 0; x < rowBytes; ++x) {
            // The padding is written as 0 without calling `index`, so the callback sees real
            // pixels only.
            bytes += char(x < uint32_t(width) ? index(int32_t(x), y) : 0);
        }
    }
    return bytes;
}

// The grey image of a two-entry palette of black and white.
Image8 TwoToneMeaning() {
    Image8 image;
    image.width = width;
    image.height = height;
    // Three planes although all the colours are grey: the test requires the output to have as many
    // planes as this image, so a paletted file has to be read as RGB.
    image.planes = 3;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t value = (x * y) % 3 == 0 ? 255 : 0;
            image.pixels.insert(image.pixels.end(), {value, value, value});
        }
    }
    return image;
}

uint8_t TwoToneIndex(int32_t x, int32_t y) {
    // This has to stay the same rule as in TwoToneMeaning: index 1 is white, the second palette
    // entry. Row 0 and column 0 are white throughout, since the product there is 0.
    return (x * y) % 3 == 0 ? 1 : 0;
}

// A colour-mapped TGA of the given 24-bit map whose pixels are `index(x, y)`.
std::string ColourMappedTga(const std::vector<uint32_t>& map,
                            const std::function<uint8_t(int32_t, int32_t)>& index) {
    // The 18 bytes of a TGA header: no identification text, a colour map, uncompressed
    // colour-mapped pixels, the map's first entry, length and depth, the origin, the size, 8 bits
    // a pixel and the row order. Numbers of two bytes have the low byte first.
    std::string bytes = {0,
                         1,
                         1,
                         0,
                         0,
                         char(map.size() & 0xFF),
                         char(map.size() >> 8),
                         24,
                         0,
                         0,
                         0,
                         0,
                         char(width),
                         0,
                         char(height),
                         0,
                         8,
                         0x20}; // top row first
    for (const uint32_t colour : map) {
        // Blue, green, red: a map entry is written as 0xRRGGBB and stored from its low byte up.
        bytes += {char(colour), char(colour >> 8), char(colour >> 16)};
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            bytes += char(index(x, y));
        }
    }
    return bytes;
}

// A 32-bit BMP without bit fields: its fourth byte is reserved, here a pattern that would be
// taken for transparency.
std::string Bmp32WithoutBitFields(const Image8& rgb) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes += char(value >> (8 * i));
        }
    };
    // Pixels of 4 bytes need no row padding, so the data is 280 bytes and the file 334.
    const uint32_t dataBytes = uint32_t(width * height * 4);
    bytes += "BM";
    put(54 + dataBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    // The negative height goes in as two's complement, 0xFFFFFFF9 for 7 rows, and puts the top row
    // first.
    put(uint32_t(-height), 4); // top row first
    put(1, 2);
    put(32, 2);
    put(0, 4); // no compression, no bit fields
    put(dataBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* const pixel = rgb.Pixel(x, y);
            // The fourth byte changes with x (0, 37, 74 and so on). A reader that took it for
            // alpha would give an output of four planes, and the comparison with the RGB picture
            // would fail.
            bytes += {char(pixel[2]), char(pixel[1]), char(pixel[0]), char((x * 37) & 0xFF)};
        }
    }
    return bytes;
}

struct HostileCase {
    // Also the name of the test in GoogleTest, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // Makes the files of the case; returns the input's name and any options after the output.
    std::function<std::pair<std::string, std::vector<std::string>>(const ScratchFolder&)> setUp;
    // The extension chooses the output format, which some cases are about.
    const char* output;
    int exitCode;
    const char* message; // on standard error; "" for none but the progress bar
    // For a run that succeeds: the 8-bit image the input stands for.
    std::function<Image8()> meaning;
};

std::pair<std::string, std::vector<std::string>>
Input(const ScratchFolder& folder, const std::string& name, const std::string& bytes) {
    // The returned name is relative to the scratch folder; the test adds the folder's path itself.
    WriteBytes(folder.File(name), bytes);
    return {name, {}};
}

const HostileCase hostileCases[] = {
    {"PlainGrey", [](auto& f) { return Input(f, "in.pgm", NetpbmOf('2', 1, 255).bytes); },
     "out.png", 0, "", [] { return NetpbmOf('2', 1, 255).meaning; }},
    {"PlainColourOfMaximum1000",
     [](auto& f) { return Input(f, "in.ppm", NetpbmOf('3', 3, 1000).bytes); }, "out.png", 0,
     "in.ppm has more than 8 bits per sample; the host works in 8 bits, so they are reduced to 8",
     [] { return NetpbmOf('3', 3, 1000).meaning; }},
    {"RawGreyOfMaximum100", [](auto& f) { return Input(f, "in.pgm", NetpbmOf('5', 1, 100).bytes); },
     "out.png", 0, "", [] { return NetpbmOf('5', 1, 100).meaning; }},
    {"RawGreyOfMaximum1", [](auto& f) { return Input(f, "in.pgm", NetpbmOf('5', 1, 1).bytes); },
     "out.png", 0, "", [] { return NetpbmOf('5', 1, 1).meaning; }},
    {"RawColourOf16Bits", [](auto& f) { return Input(f, "in.ppm", NetpbmOf('6', 3, 65535).bytes); },
     "out.png", 0, "in.ppm has more than 8 bits per sample",
     [] { return NetpbmOf('6', 3, 65535).meaning; }},
    {"PlainBitmap", [](auto& f) { return Input(f, "in.pbm", Bitmap(true).bytes); }, "out.png", 0,
     "", [] { return Bitmap(true).meaning; }},
    {"RawBitmap", [](auto& f) { return Input(f, "in.pbm", Bitmap(false).bytes); }, "out.png", 0, "",
     [] { return Bitmap(false).meaning; }},
    {"PamRgbWithAlpha",
     [](auto& f) { return Input(f, "in.pam", NetpbmOf('7', 4, 255, "RGB_ALPHA").bytes); },
     "out.png", 0, "", [] { return NetpbmOf('7', 4, 255, "RGB_ALPHA").meaning; }},
    {"PamGreyWithAlphaOf16Bits",
     [](auto& f) { return Input(f, "in.pam", NetpbmOf('7', 2, 65535, "GRAYSCALE_ALPHA").bytes); },
     "out.png", 0, "in.pam has more than 8 bits per sample",
     [] { return NetpbmOf('7', 2, 65535, "GRAYSCALE_ALPHA").meaning; }},
    {"PamOfFivePlanesToPng",
     [](auto& f) { return Input(f, "in.pam", NetpbmOf('7', 5, 255).bytes); }, "out.png", 1,
     "PNG holds grey and RGB images only; write the multichannel image to a .pam file", nullptr},
    {"PamOfSeventeenPlanes",
     [](auto& f) {
         // The single pixel has all of its 17 bytes, so the file is complete and the plane count
         // is the one thing to object to.
         return Input(f, "in.pam",
                      "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 17\nMAXVAL 255\nENDHDR\n" +
                          std::string(17, 'x'));
     },
     "out.png", 1, "the PAM file has 17 planes; the host reads 1 to 16", nullptr},
    {"BmpIndexOutsideItsPalette",
     [](auto& f) {
         return Input(f, "in.bmp", PalettedBmp({0x000000, 0xFFFFFF}, [](int32_t x, int32_t y) {
                          // One pixel is out of range in a file that is otherwise the same as in
                          // the next case, which is accepted. The message has to count rows from
                          // the top, though row 2 is the fifth one stored in the file.
                          return uint8_t(x == 3 && y == 2 ? 200 : TwoToneIndex(x, y));
                      }));
     },
     "out.png", 1, "in.bmp: pixel 3,2 has colour index 200, but the palette has 2 colours",
     nullptr},
    {"BmpIndexesInsideItsPalette",
     [](auto& f) {
         return Input(f, "in.bmp", PalettedBmp({0x000000, 0xFFFFFF}, TwoToneIndex));
     },
     "out.png", 0, "", TwoToneMeaning},
    {"TgaIndexOutsideItsColourMap",
     [](auto& f) {
         return Input(f, "in.tga", ColourMappedTga({0x000000, 0xFFFFFF}, [](int32_t x, int32_t y) {
                          // This is the very last pixel, so a check that stops early would miss
                          // it.
                          return uint8_t(x == 9 && y == 6 ? 255 : TwoToneIndex(x, y));
                      }));
     },
     "out.png", 1, "in.tga: pixel 9,6 has colour index 255, but the colour map has 2 entries",
     nullptr},
    {"TgaIndexesInsideItsColourMap",
     [](auto& f) {
         return Input(f, "in.tga", ColourMappedTga({0x000000, 0xFFFFFF}, TwoToneIndex));
     },
     "out.png", 0, "", TwoToneMeaning},
    {"Bmp32WithoutBitFieldsIsRgb",
     [](auto& f) {
         return Input(f, "in.bmp", Bmp32WithoutBitFields(TestPicture(width, height, 3)));
     },
     "out.png", 0, "", [] { return TestPicture(width, height, 3); }},
    {"GreyWithAlphaToBmpKeepsItsAlpha",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 2), f.File("in.png"));
         return std::pair<std::string, std::vector<std::string>>{"in.png", {}};
     },
     "out.bmp", 0, "", [] { return TestPicture(width, height, 2); }},
    {"InputWithADriveLetter",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         // The input itself is readable; the name with the drive letter is the mask's.
         return std::pair<std::string, std::vector<std::string>>{"in.png", {"--mask", "a:b.png"}};
     },
     "out.png", 1,
     "a:b.png: Windows reads \"a:\" as a drive, so this names \"b.png\" on that drive, not a file "
     "with a colon in its name",
     nullptr},
    {"OutputWithAColon",
     [](auto& f) {
         // On NTFS a name like "sub:out.png" can open a stream of a file called "sub", and that
         // file would then show up in the folder's names.
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         return std::pair<std::string, std::vector<std::string>>{"in.png", {}};
     },
     "sub:out.png", 1, "\"sub:out.png\" has a colon, which Windows does not allow in a file name",
     nullptr},
    {"Utf16Action",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         // The length is given because the text contains zero bytes, at which a plain literal
         // would end. The six bytes are the byte order mark FF FE and "{}" in UTF-16.
         WriteBytes(f.File("act.json"), std::string("\xFF\xFE{\0}\0", 6));
         return std::pair<std::string, std::vector<std::string>>{"in.png",
                                                                 {"--action", f.File("act.json")}};
     },
     "out.png", 1, "act.json is UTF-16 text; action files are UTF-8", nullptr},
    {"UnknownOptionAlone",
     [](auto& f) {
         WriteImage(TestPicture(width, height, 3), f.File("in.png"));
         // A mistake in the command line itself ends with exit code 2, while the refused files and
         // names above end with 1.
         return std::pair<std::string, std::vector<std::string>>{"in.png", {"--bogus"}};
     },
     "out.png", 2, "unknown option '--bogus'", nullptr},
};

// Takes an image of four planes and keeps the first and the last, once the three colours have been
// found equal.
Image8 GreyWithAlphaOf(const Image8& rgba) {
    Image8 grey;
    grey.width = rgba.width;
    grey.height = rgba.height;
    grey.planes = 2;
    for (size_t pixel = 0; pixel < size_t(rgba.width * rgba.height); ++pixel) {
        const uint8_t* const colour = rgba.pixels.data() + pixel * 4;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns an image.
        EXPECT_TRUE(colour[0] == colour[1] && colour[1] == colour[2]) << "pixel " << pixel;
        grey.pixels.insert(grey.pixels.end(), {colour[0], colour[3]});
    }
    return grey;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class KrfhostHostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(KrfhostHostileInput, IsReadAsItsFormatSaysOrRefusedWithTheReason) {
    const HostileCase& c = GetParam();
    ScratchFolder folder;
    const auto [input, options] = c.setUp(folder);
    // Taken after the case has made its files, so that they do not count as written by the run.
    const std::vector<std::string> before = folder.Names();
    std::vector<std::string> arguments = {"smooth", folder.File(input), folder.File(c.output),
                                          "--memory", "8M"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const HostOutcome outcome = RunKrfhost(arguments);
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
    if (*c.message == 0) {
        // Standard error may still hold the progress bar, so the test looks for the prefix of a
        // message rather than for empty text.
        EXPECT_EQ(outcome.err.find("krfhost:"), std::string::npos) << outcome.err;
    } else {
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    if (c.exitCode != 0) {
        // Names are compared, so a partial output left behind would be noticed as well.
        EXPECT_EQ(folder.Names(), before) << "a file was written";
        return;
    }
    // A case that succeeds has to say what its input stands for; calling an empty std::function
    // would throw.
    ASSERT_TRUE(c.meaning);
    const Image8 meaning = c.meaning();
    Image8 output = ReadImage(folder.File(c.output));
    if (meaning.planes == 2 && output.planes == 4) {
        output = GreyWithAlphaOf(output); // BMP keeps grey as colour
    }
    // Stops the test here on a difference, as the alpha loop below uses one plane count to index
    // both images.
    ASSERT_EQ(output.planes, meaning.planes) << "the output keeps the input's planes";
    // The area is the whole image, as top, left, bottom, right. The limit equals the "8M" on the
    // command line, and the default parameters have to match those krfhost uses when no option
    // sets them.
    const EngineRun expected =
        RunEngineDirectly(ColourPlanes(meaning), {0, 0, height, width}, {}, 8 << 20);
    ASSERT_EQ(expected.result, 0);
    EXPECT_EQ(ColourPlanes(output), expected.output);
    // An even plane count, 2 or 4, means that the last plane is alpha, which the filter must hand
    // through unchanged. For pixel 3 of an RGBA image that is byte 3 * 4 + 4 - 1 = 15.
    if (meaning.planes % 2 == 0) {
        for (size_t pixel = 0; pixel < size_t(width * height); ++pixel) {
            const size_t alpha = pixel * size_t(meaning.planes) + size_t(meaning.planes) - 1;
            ASSERT_EQ(output.pixels[alpha], meaning.pixels[alpha]) << "alpha of pixel " << pixel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, KrfhostHostileInput, testing::ValuesIn(hostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// A budget too small for the image says so and names the smallest that does: that one works,
// and a kilobyte less does not.
TEST(KrfhostHostileInputMemory, ABudgetTooSmallNamesTheSmallestThatDoes) {
    // The three runs share one folder and one input and differ only in their memory limit, so a
    // change of outcome comes from the limit.
    ScratchFolder folder;
    WriteImage(TestPicture(100, 67, 3), folder.File("in.png"));
    const auto run = [&](const std::string& memory) {
        return RunKrfhost(
            {"smooth", folder.File("in.png"), folder.File("out.png"), "--memory", memory});
    };
    const HostOutcome tooSmall = run("200K");
    ASSERT_EQ(tooSmall.exitCode, 1) << tooSmall.err;
    const std::string said = "out of memory (-108); --memory 200K (204800 bytes) is too small for "
                             "this run, the smallest that does is ";
    const size_t at = tooSmall.err.find(said);
    ASSERT_NE(at, std::string::npos) << tooSmall.err;
    // std::stoul stops at the first character that is no digit, so the "K" after the number does
    // no harm.
    const size_t kilobytes = std::stoul(tooSmall.err.substr(at + said.size()));
    EXPECT_GT(kilobytes, 200u);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / L"out.png"));
    const HostOutcome enough = run(std::to_string(kilobytes) + "K");
    EXPECT_EQ(enough.exitCode, 0) << enough.err;
    // The last run then starts without an output in its place, as the first one did.
    std::filesystem::remove(folder.Path() / L"out.png");
    const HostOutcome less = run(std::to_string(kilobytes - 1) + "K");
    EXPECT_EQ(less.exitCode, 1) << less.err;
    // The smallest budget named must not depend on the one that was given: both failing runs have
    // to arrive at the same number.
    EXPECT_NE(less.err.find("the smallest that does is " + std::to_string(kilobytes) + "K"),
              std::string::npos)
        << less.err;
}

} // namespace
