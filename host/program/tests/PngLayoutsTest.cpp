// PNG files of every colour type and depth made by hand, read by the host: samples scaled to 8
// bits, palettes looked up and bounded, transparent colours as alpha, interlaced passes put back,
// and image data that the format does not allow refused with the reason.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "host/program/ImageCodec.h"
#include "host/program/JobError.h"
#include "host/program/tests/PngFileFixture.h"

using namespace png_fixture;
using veltane::host::Image8;

namespace {

// The bytes replace the image's pixels whole and are not counted here: a case must give width *
// height * planes of them, channel by channel within each pixel.
Image8 Pixels(int32_t width, int32_t height, int32_t planes, const std::vector<uint8_t>& bytes) {
    Image8 image(width, height, planes);
    image.pixels = bytes;
    return image;
}

// Each case is an image one row high, built by PngFile and compared whole with the expected
// pixels.
struct LayoutCase {
    const char* name;
    uint32_t width;
    uint8_t depth;
    uint8_t colourType;
    // Palette and transparency chunks go here, since they must stand before IDAT in the file.
    Chunks before; // chunks before the image data
    // Unscaled values at the case's own depth, one per channel, so an RGB row of 2 pixels has 6.
    std::vector<uint32_t> samples;
    Image8 expected;
};

// One row of each layout; transparent colours give an alpha channel of their own.
TEST(KrfhostPngLayouts, EveryColourTypeAndDepthReadsToEightBitsWithItsTransparency) {
    // Three entries of red, green and blue: index 2 is 70, 80, 90.
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // Low depths stretch to the full range: a 2-bit 1 becomes 85, as does a 4-bit 5. 16-bit
    // samples are divided by 257 and rounded, not cut to their top byte: 1000 becomes 4, and 32767
    // and 32768 part into 127 and 128. The transparent colour is compared before scaling, so
    // 0x1234 is transparent and 0x1235 is not, though both read as 18. Palette entries beyond the
    // end of tRNS are opaque.
    const LayoutCase cases[] = {
        {"grey 1-bit", 3, 1, 0, {}, {1, 0, 1}, Pixels(3, 1, 1, {255, 0, 255})},
        {"grey 2-bit", 4, 2, 0, {}, {0, 1, 2, 3}, Pixels(4, 1, 1, {0, 85, 170, 255})},
        {"grey 4-bit with tRNS",
         4,
         4,
         0,
         {{"tRNS", {0, 5}}},
         {0, 5, 15, 5},
         Pixels(4, 1, 2, {0, 255, 85, 0, 255, 255, 85, 0})},
        {"grey 1-bit with tRNS",
         3,
         1,
         0,
         {{"tRNS", {0, 1}}},
         {1, 0, 1},
         Pixels(3, 1, 2, {255, 0, 0, 255, 255, 0})},
        {"grey 8-bit with tRNS",
         2,
         8,
         0,
         {{"tRNS", {0, 7}}},
         {7, 8},
         Pixels(2, 1, 2, {7, 0, 8, 255})},
        {"grey 16-bit",
         6,
         16,
         0,
         {},
         {0, 128, 257, 65535, 32767, 32768},
         Pixels(6, 1, 1, {0, 0, 1, 255, 127, 128})},
        {"grey 16-bit with tRNS",
         2,
         16,
         0,
         {{"tRNS", {0x12, 0x34}}},
         {0x1234, 0x1235},
         Pixels(2, 1, 2, {18, 0, 18, 255})},
        {"grey and alpha 16-bit", 1, 16, 4, {}, {65535, 32896}, Pixels(1, 1, 2, {255, 128})},
        {"RGB 8-bit with tRNS",
         2,
         8,
         2,
         {{"tRNS", {0, 1, 0, 2, 0, 3}}},
         {1, 2, 3, 1, 2, 4},
         Pixels(2, 1, 4, {1, 2, 3, 0, 1, 2, 4, 255})},
        {"RGB 16-bit with tRNS",
         2,
         16,
         2,
         {{"tRNS", {1, 0, 2, 0, 3, 0}}},
         {256, 512, 768, 256, 512, 65535},
         Pixels(2, 1, 4, {1, 2, 3, 0, 1, 2, 255, 255})},
        {"RGBA 16-bit", 1, 16, 6, {}, {0, 65535, 1000, 40000}, Pixels(1, 1, 4, {0, 255, 4, 156})},
        {"palette 2-bit",
         3,
         2,
         3,
         {{"PLTE", palette}},
         {2, 0, 1},
         Pixels(3, 1, 3, {70, 80, 90, 10, 20, 30, 40, 50, 60})},
        {"palette 4-bit with tRNS for the first entries",
         3,
         4,
         3,
         {{"PLTE", palette}, {"tRNS", {0, 128}}},
         {2, 0, 1},
         Pixels(3, 1, 4, {70, 80, 90, 255, 10, 20, 30, 0, 40, 50, 60, 128})},
    };
    for (const LayoutCase& c : cases) {
        Chunks chunks = c.before;
        chunks.emplace_back("IDAT", Deflated(Row(c.samples, c.depth)));
        const std::vector<uint8_t> png = PngFile(c.width, 1, c.depth, c.colourType, 0, chunks);
        // A refusal is caught here so that it is reported under the case's name and the remaining
        // cases still run.
        try {
            EXPECT_EQ(DecodeImage(png, ImageFormat::png, "x.png"), c.expected) << c.name;
        } catch (const JobError& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
}

// Adam7 passes of an image given whole: every pass's rows, filter type 0.
std::vector<uint8_t> Interlaced(const std::vector<std::vector<uint32_t>>& image, uint32_t samples,
                                uint8_t depth) {
    // Each pass is its first column, first row, column step and row step.
    const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const uint32_t height = uint32_t(image.size());
    // A row holds all channels of its pixels: 39 values of 3 samples are 13 pixels. The image
    // needs at least one row.
    const uint32_t width = uint32_t(image[0].size()) / samples;
    std::vector<std::vector<uint32_t>> rows;
    for (const auto& [x0, y0, dx, dy] : passes) {
        for (uint32_t y = y0; y < height; y += dy) {
            std::vector<uint32_t> row;
            for (uint32_t x = x0; x < width; x += dx) {
                for (uint32_t s = 0; s < samples; ++s) {
                    row.push_back(image[y][x * samples + s]);
                }
            }
            // A pass that has no columns in a narrow image must add nothing, as Rows would still
            // write a filter byte for an empty row. An image 4 pixels wide has no column 4, so its
            // second pass is empty.
            if (!row.empty()) {
                rows.push_back(row);
            }
        }
    }
    // Rows of different passes differ in length, and each is packed by itself, starting on a new
    // byte with its own filter byte.
    return Rows(rows, depth);
}

// Lets a unique_ptr hold the library's pixels, which have to go back through stbi_image_free.
struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// Interlaced files come out as the same image written plainly, and as the image library reads
// them where it reads them right (8 bits).
TEST(KrfhostPngLayouts, InterlacedPassesArePutBackWhereTheyBelong) {
    struct Case {
        uint8_t depth;
        uint8_t colourType;
        uint32_t samples;
        // The largest sample the depth can hold, such as 15 for 4 bits.
        uint32_t most;
    };
    // 8-bit RGB, 4-bit grey, where a row can end in the middle of a byte, and 16-bit RGBA.
    for (const Case& c : {Case{8, 2, 3, 255}, Case{4, 0, 1, 15}, Case{16, 6, 4, 65535}}) {
        // 13 by 11 is no multiple of the 8 by 8 pattern, so passes are cut off at the right and
        // bottom edges.
        std::vector<std::vector<uint32_t>> image(11, std::vector<uint32_t>(13 * c.samples));
        for (size_t y = 0; y < image.size(); ++y) {
            for (size_t i = 0; i < image[y].size(); ++i) {
                // The product term makes the step along a row change from row to row, so misplaced
                // pixels are likely to show. At 4 bits, y = 2 and i = 3 give 113 % 16 = 1.
                image[y][i] = uint32_t((y * 37 + i * 11 + y * i) % (c.most + 1));
            }
        }
        const std::vector<uint8_t> interlaced =
            PngFile(13, 11, c.depth, c.colourType, 1,
                    {{"IDAT", Deflated(Interlaced(image, c.samples, c.depth))}});
        // The same samples without interlacing serve as the reference at every depth.
        const std::vector<uint8_t> plain =
            PngFile(13, 11, c.depth, c.colourType, 0, {{"IDAT", Deflated(Rows(image, c.depth))}});
        const Image8 read = DecodeImage(interlaced, ImageFormat::png, "x.png");
        EXPECT_EQ(read, DecodeImage(plain, ImageFormat::png, "x.png")) << int(c.depth);
        if (c.depth == 8) {
            int width = 0;
            int height = 0;
            int planes = 0;
            // The last argument, 0, asks for the channels the file has, and their number comes
            // back in planes.
            const std::unique_ptr<stbi_uc, StbFree> library(stbi_load_from_memory(
                interlaced.data(), int(interlaced.size()), &width, &height, &planes, 0));
            // Ends the test if the library could not decode, before its pixels are read below.
            ASSERT_TRUE(library);
            EXPECT_EQ(read, Pixels(width, height, planes,
                                   std::vector<uint8_t>(library.get(),
                                                        library.get() + width * height * planes)));
        }
    }
}

// Passes only if decoding throws a JobError whose message has the reason directly after the file's
// name; an accepted file is a failure too.
void ExpectRefused(const std::vector<uint8_t>& png, const std::string& reason) {
    try {
        DecodeImage(png, ImageFormat::png, "in.png");
        ADD_FAILURE() << "accepted, where it should say: " << reason;
    } catch (const JobError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot read in.png: " + reason),
                  std::string::npos)
            << error.what();
    }
}

TEST(KrfhostPngLayouts, IndexesPastThePaletteAndSplitImageDataAreRefusedWithTheReason) {
    // Two entries make 0 and 1 the only valid indexes. The messages count rows and columns from 1,
    // so the second sample is column 2.
    const std::vector<uint8_t> twoEntries = {0, 0, 0, 255, 255, 255};
    ExpectRefused(
        PngFile(3, 1, 8, 3, 0, {{"PLTE", twoEntries}, {"IDAT", Deflated(Row({1, 200, 0}, 8))}}),
        "PNG image data: palette index 200 in row 1, column 2, where the palette has "
        "2 entries");
    // Index 3 is the first one past three entries. It is the last of five 4-bit samples, so it
    // shares its byte with padding, which must not be taken for a sixth pixel.
    ExpectRefused(PngFile(5, 2, 4, 3, 0,
                          {{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                           {"IDAT", Deflated(Rows({{0, 1, 2, 2, 1}, {0, 0, 0, 0, 3}}, 4))}}),
                  "PNG image data: palette index 3 in row 2, column 5, where the palette has 3 "
                  "entries");
    ExpectRefused(PngFile(1, 1, 8, 3, 0, {{"IDAT", Deflated(Row({0}, 8))}}),
                  "the PNG is of palette colours but has no PLTE chunk");
    // Palette entries take three bytes each, so 4 bytes cannot be a whole number of them.
    ExpectRefused(PngFile(1, 1, 8, 3, 0, {{"PLTE", {1, 2, 3, 4}}, {"IDAT", Deflated(Row({0}, 8))}}),
                  "PNG chunk PLTE: 4 bytes, not one palette");
    // The row is written out as a filter byte and one data byte, because Row completes a byte only
    // at exactly 8 held bits, which steps of 3 never reach.
    ExpectRefused(PngFile(2, 1, 3, 0, 0, {{"IDAT", Deflated({0, 0})}}),
                  "the PNG's bit depth 3 is not one the format allows for colour type 0");

    // The image data in two IDAT chunks with another chunk between them.
    const std::vector<uint8_t> data = Deflated(Rows({{1, 2, 3, 4}, {5, 6, 7, 8}}, 8));
    // The compressed stream itself is cut, not the rows, so the two halves make sense only when
    // joined in order.
    const std::vector<uint8_t> first(data.begin(), data.begin() + ptrdiff_t(data.size() / 2));
    const std::vector<uint8_t> second(data.begin() + ptrdiff_t(data.size() / 2), data.end());
    ExpectRefused(
        PngFile(4, 2, 8, 0, 0, {{"IDAT", first}, {"tEXt", {'a', 0, 'b'}}, {"IDAT", second}}),
        "PNG image data split by a tEXt chunk: the IDAT chunks must follow each other");
    // The same halves one after the other read whole, and a chunk after all of them is fine.
    EXPECT_EQ(DecodeImage(PngFile(4, 2, 8, 0, 0,
                                  {{"IDAT", first}, {"IDAT", second}, {"tEXt", {'a', 0, 'b'}}}),
                          ImageFormat::png, "in.png"),
              Pixels(4, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
