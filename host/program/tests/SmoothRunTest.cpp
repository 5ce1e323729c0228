// krfhost.exe smoothing tiny images for real, compared with the engine run directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/program/tests/EngineDirect.h"
#include "host/program/tests/Fixtures.h"
#include "host/program/tests/HostRunner.h"
#include "host/program/tests/PngFileFixture.h"

using veltane::host::Image8;

namespace {

// The tests write small made-up pictures to a scratch folder, run the host on them and read back
// what it wrote. Where exact pixels matter, the reference is the engine called directly with the
// same planes, area and parameters, or a second run of the host. Pictures are 24 columns by 18
// rows unless a test picks its own size. Areas are top, left, bottom, right, with the last two
// exclusive.
constexpr int32_t width = 24;
constexpr int32_t height = 18;
// Enough for one band over these images.
const std::string roomyMemory = "8M";
// The same limit as roomyMemory, in bytes for the direct engine call. The two must change
// together, or the host and the reference work under different budgets.
constexpr int32_t roomyMemoryBytes = 8 << 20;

// The parameters are what the options should come to, in the order radius, threshold, quality,
// mode. An option left out has to appear there as its default: 3, 25, 5 or 0.
struct ModeCase {
    int32_t channels;
    std::vector<std::string> options;
    EngineParameters parameters;
};

// Takes the picture with or without alpha, since only its colour planes go to the engine. A failed
// engine run is noted with EXPECT because ASSERT cannot be used in a function that returns a
// value; the caller then still compares against the output.
Image8 ExpectedColour(const Image8& input, const AreaRect& area, const EngineParameters& parameters,
                      int32_t memory) {
    const EngineRun run = RunEngineDirectly(ColourPlanes(input), area, parameters, memory);
    EXPECT_EQ(run.result, 0);
    return run.output;
}

// Adds no memory limit of its own. A test that compares with the engine under a given limit has to
// pass --memory itself; otherwise the host picks its default for the machine.
HostOutcome Smooth(const std::string& in, const std::string& out,
                   std::vector<std::string> options) {
    std::vector<std::string> arguments = {"smooth", in, out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunKrfhost(arguments);
}

TEST(KrfhostSmoothRun, EveryModeAndImageKindMatchesTheEngine) {
    // The rows show low, medium and high quality as 5, 15 and 40. The third uses the --name=value
    // spelling, which must work like the two-word form. The second leaves the threshold out and so
    // expects 25.
    const ModeCase cases[] = {
        {1, {"--radius", "2.5", "--threshold", "20", "--quality", "low"}, {2.5f, 20.0f, 5, 0}},
        {3, {"--radius", "3", "--quality", "high", "--mode", "normal"}, {3.0f, 25.0f, 40, 0}},
        {3,
         {"--radius=2", "--threshold=10", "--quality=medium", "--mode=edge-only"},
         {2.0f, 10.0f, 15, 1}},
        {1, {"--radius", "1.5", "--threshold", "15", "--mode", "edge-only"}, {1.5f, 15.0f, 5, 1}},
        {1,
         {"--radius", "1.5", "--threshold", "15", "--mode", "overlay-edge"},
         {1.5f, 15.0f, 5, 2}},
        {3,
         {"--radius", "4", "--threshold", "30", "--quality", "medium", "--mode", "overlay-edge"},
         {4.0f, 30.0f, 15, 2}},
        {3, {}, {3.0f, 25.0f, 5, 0}}, // the module's defaults in a fresh session
    };
    for (const ModeCase& c : cases) {
        ScratchFolder folder;
        const Image8 input = TestPicture(width, height, c.channels);
        WriteImage(input, folder.File("in.png"));
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--memory", roomyMemory});
        const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.png"), options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const Image8 output = ReadImage(folder.File("out.png"));
        ASSERT_EQ(output.planes, c.channels);
        const Image8 expected =
            ExpectedColour(input, {0, 0, height, width}, c.parameters, roomyMemoryBytes);
        // If the engine changed nothing, a host that merely copied its input would pass the next
        // check as well.
        EXPECT_NE(expected, ColourPlanes(input)) << "the fixture must change under the filter";
        EXPECT_EQ(ColourPlanes(output), expected)
            << c.channels << " channels, mode " << c.parameters.mode;
    }
}

TEST(KrfhostSmoothRun, AlphaIsTheLayersTransparencyAndStaysAsItWas) {
    // Two channels are grey and alpha, four are RGB and alpha.
    for (const int32_t channels : {2, 4}) {
        ScratchFolder folder;
        const Image8 input = TestPicture(width, height, channels);
        WriteImage(input, folder.File("in.png"));
        const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.png"),
                                           {"--mode", "edge-only", "--memory", roomyMemory});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const Image8 output = ReadImage(folder.File("out.png"));
        ASSERT_EQ(output.planes, channels);
        for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
            // Alpha is the last sample of each pixel: for pixel 2 of a four-channel picture the
            // index is 2 * 4 + 3 = 11.
            ASSERT_EQ(output.pixels[pixel * channels + channels - 1],
                      input.pixels[pixel * channels + channels - 1])
                << "pixel " << pixel;
        }
        EXPECT_EQ(ColourPlanes(output), ExpectedColour(input, {0, 0, height, width},
                                                       {3.0f, 25.0f, 5, 1}, roomyMemoryBytes));

        // JPEG has no alpha: the file is written without it, and the user is told.
        const HostOutcome jpeg = Smooth(folder.File("in.png"), folder.File("out.jpg"), {});
        ASSERT_EQ(jpeg.exitCode, 0) << jpeg.err;
        EXPECT_NE(jpeg.err.find("JPEG keeps no transparency"), std::string::npos) << jpeg.err;
        // One or three planes are grey or RGB, while an even count would mean that alpha was kept.
        // The pixels are not compared, since JPEG does not keep them exactly.
        EXPECT_EQ(ReadImage(folder.File("out.jpg")).planes % 2, 1) << "an alpha channel";
    }
}

// Every kind of planes the host serves, read from a PAM's tuple type or taken as --planes says:
// the colour planes come out as the reference engine makes them of the same planes, the
// transparency as it was, and the output says what its planes are.
TEST(KrfhostSmoothRun, EveryKindOfPlanesMatchesTheEngineOnTheSamePlanes) {
    // One input file and how its planes must be understood. The first colourPlanes planes are
    // filtered; in these rows at most one plane is left over, and it must come through unchanged.
    struct KindCase {
        const char* name;
        const char* input;     // the file's name: its extension chooses the format
        int32_t channels;      // of the test picture the file holds
        const char* tupleType; // a PAM's; null: none
        std::vector<std::string> options;
        int32_t colourPlanes; // the rest is alpha
        const char* writtenType;
    };
    // The same planes can be split in different ways. Five without a tuple type are multichannel
    // and all filtered, but with --planes cmyk the fifth becomes alpha. Likewise a PNG's grey and
    // alpha are both filtered once they are called multichannel. The option also wins over a tuple
    // type, as in the row that reads RGB as Lab.
    const KindCase cases[] = {
        {"CMYK", "in.pam", 4, "CMYK", {}, 4, "CMYK"},
        {"CMYK with alpha", "in.pam", 5, "CMYK_ALPHA", {}, 4, "CMYK_ALPHA"},
        {"Lab", "in.pam", 3, "LAB", {}, 3, "LAB"},
        {"Lab with alpha", "in.pam", 4, "LAB_ALPHA", {}, 3, "LAB_ALPHA"},
        {"multichannel of 2", "in.pam", 2, "MULTICHANNEL", {}, 2, "MULTICHANNEL"},
        {"multichannel of 5 without a tuple type", "in.pam", 5, nullptr, {}, 5, "MULTICHANNEL"},
        {"duotone", "in.pam", 1, "DUOTONE", {}, 1, "DUOTONE"},
        {"duotone with alpha", "in.pam", 2, "DUOTONE_ALPHA", {}, 1, "DUOTONE_ALPHA"},
        {"grey with alpha", "in.pam", 2, "GRAYSCALE_ALPHA", {}, 1, "GRAYSCALE_ALPHA"},
        {"RGB with alpha", "in.pam", 4, "RGB_ALPHA", {}, 3, "RGB_ALPHA"},
        {"a PNG's grey and alpha as multichannel",
         "in.png",
         2,
         nullptr,
         {"--planes", "multichannel"},
         2,
         "MULTICHANNEL"},
        {"a PNG's RGBA as CMYK", "in.png", 4, nullptr, {"--planes=cmyk"}, 4, "CMYK"},
        {"a PNG's grey as duotone", "in.png", 1, nullptr, {"--planes", "duotone"}, 1, "DUOTONE"},
        {"a PAM's RGB as Lab", "in.pam", 3, "RGB", {"--planes", "lab"}, 3, "LAB"},
        {"five planes as CMYK with alpha",
         "in.pam",
         5,
         nullptr,
         {"--planes", "cmyk"},
         4,
         "CMYK_ALPHA"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const Image8 input = TestPicture(width, height, c.channels, 5);
        // PAM bytes are put together here so that the tuple type can be chosen or left out; for
        // the PNG rows WriteImage is enough.
        if (std::string(c.input).ends_with(".pam")) {
            WriteBytes(folder.File(c.input), PamFile(input, c.tupleType));
        } else {
            WriteImage(input, folder.File(c.input));
        }
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--radius", "2.5", "--memory", roomyMemory});
        const HostOutcome outcome = Smooth(folder.File(c.input), folder.File("out.pam"), options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        const std::string written = ReadBytes(folder.File("out.pam"));
        // The newline right after the type makes this a match of the whole line; without it, CMYK
        // would also be found in CMYK_ALPHA. ENDHDR directly behind it means that the type is the
        // last header line.
        EXPECT_NE(written.find("\nTUPLTYPE " + std::string(c.writtenType) + "\nENDHDR\n"),
                  std::string::npos)
            << written.substr(0, 80);
        const Image8 output = ReadImage(folder.File("out.pam"));
        ASSERT_EQ(output.planes, c.channels);
        // The engine must see just the planes that count as colour. For duotone with alpha that is
        // one plane of two.
        const Image8 colour = FirstPlanes(input, c.colourPlanes);
        const EngineRun run =
            RunEngineDirectly(colour, {0, 0, height, width}, {2.5f, 25.0f, 5, 0}, roomyMemoryBytes);
        ASSERT_EQ(run.result, 0);
        EXPECT_NE(run.output, colour) << "the fixture must change under the filter";
        EXPECT_EQ(FirstPlanes(output, c.colourPlanes), run.output);
        for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
            // Does nothing when every plane is colour, as with plain CMYK, where colourPlanes
            // equals channels.
            for (int32_t plane = c.colourPlanes; plane < c.channels; ++plane) {
                ASSERT_EQ(output.pixels[pixel * size_t(c.channels) + size_t(plane)],
                          input.pixels[pixel * size_t(c.channels) + size_t(plane)])
                    << "pixel " << pixel << ", the transparency";
            }
        }
    }
}

// A 16-bit PNG is read rounded to 8 bits, with a note, and smoothed as that 8-bit image is; the
// output has 8 bits. Each 16-bit sample is the 8-bit one times 257 plus a little, which rounds
// back to it.
TEST(KrfhostSmoothRun, SixteenBitSamplesAreReadRoundedToEightWithANote) {
    ScratchFolder folder;
    const Image8 input = TestPicture(width, height, 3);
    std::vector<std::vector<uint32_t>> rows(height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width * 3; ++x) {
            // A sample of 200 becomes 200 * 257 + 100 = 51500. Divided by 257 that is about 200.4
            // and rounds to 200, whereas keeping only the high byte would give 201, so the test
            // tells rounding from truncation.
            rows[size_t(y)].push_back(uint32_t(input.pixels[size_t(y * width * 3 + x)]) * 257 +
                                      100);
        }
    }
    // 16 is the bit depth and 2 is PNG's colour type for RGB without alpha, which is why each row
    // above holds width * 3 samples.
    const std::vector<uint8_t> wide = png_fixture::PngFile(
        width, height, 16, 2, 0, {{"IDAT", png_fixture::Deflated(png_fixture::Rows(rows, 16))}});
    WriteBytes(folder.File("wide.png"), std::string(wide.begin(), wide.end()));
    WriteImage(input, folder.File("narrow.png"));
    const HostOutcome outcome = Smooth(folder.File("wide.png"), folder.File("out.png"), {});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("wide.png has 16-bit samples; the host reads them rounded to 8 "
                               "bits, and "),
              std::string::npos)
        << outcome.err;
    // The same picture in 8 bits is the control. It must cause no note about 16-bit samples, and
    // its output is the reference for the wide one. Both runs leave the memory limit to the host,
    // so they work under the same conditions.
    const HostOutcome narrow = Smooth(folder.File("narrow.png"), folder.File("narrow-out.png"), {});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.err;
    EXPECT_EQ(narrow.err.find("16-bit"), std::string::npos) << narrow.err;
    const std::string written = ReadBytes(folder.File("out.png"));
    // In a PNG the bit depth is byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
    // 4 of width and 4 of height come before it. The size check keeps the index inside the string.
    ASSERT_GT(written.size(), 25u);
    EXPECT_EQ(int(uint8_t(written[24])), 8) << "the output's bit depth";
    EXPECT_EQ(ReadImage(folder.File("out.png")), ReadImage(folder.File("narrow-out.png")));
}

TEST(KrfhostSmoothRun, ARectangleIsTheFilterAreaAndTheRestStaysUntouched) {
    ScratchFolder folder;
    const Image8 input = TestPicture(width, height, 3);
    WriteImage(input, folder.File("in.png"));
    // Covers rows 3 to 13 and columns 4 to 19, and has to repeat the numbers given to --rect
    // below.
    const AreaRect area{3, 4, 14, 20};
    const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.png"),
                                       {"--rect", "3,4,14,20", "--memory", roomyMemory});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const Image8 output = ColourPlanes(ReadImage(folder.File("out.png")));
    const Image8 source = ColourPlanes(input);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool inside =
                y >= area.top && y < area.bottom && x >= area.left && x < area.right;
            if (!inside) {
                // Compares pixel by pixel so that a failure names the place where the host wrote
                // outside the rectangle. The comparison after the loops covers the inside as well.
                ASSERT_EQ(std::vector<uint8_t>(output.Pixel(x, y), output.Pixel(x, y) + 3),
                          std::vector<uint8_t>(source.Pixel(x, y), source.Pixel(x, y) + 3))
                    << x << "," << y;
            }
        }
    }
    EXPECT_EQ(output, ExpectedColour(input, area, {3.0f, 25.0f, 5, 0}, roomyMemoryBytes));
}

// The nearest integer to (255 - m) * d / 255 plus the nearest integer to m * s / 255.
uint8_t Blend(uint8_t unfiltered, uint8_t filtered, uint8_t mask) {
    // Integer form of rounding n / 255. No ties can occur, since 255 is odd. With mask 128,
    // unfiltered 100 and filtered 50, 12700 / 255 gives 50 and 6400 / 255 gives 25, so the blend
    // is 75. Each product is rounded by itself, so the sum can differ by one from rounding the
    // total. It cannot exceed 255, because the two parts are at most 255 - mask and mask.
    const auto nearest = [](uint32_t numerator) { return (2 * numerator + 255) / 510; };
    return uint8_t(nearest((255u - mask) * unfiltered) + nearest(uint32_t(mask) * filtered));
}

TEST(KrfhostSmoothRun, TheHostBlendsTheFilterThroughTheMaskOverTheMasksBoundingBox) {
    ScratchFolder folder;
    const Image8 input = TestPicture(width, height, 3);
    WriteImage(input, folder.File("in.png"));
    // Graded selection inside rows 2..15 and columns 5..21: 255, 128, 1 and unselected bands.
    Image8 mask = MaskImage(width, height, 2, 5, 16, 22, 255);
    for (int32_t y = 2; y < 16; ++y) {
        for (int32_t x = 5; x < 22; ++x) {
            // The grades repeat along x + y, so each row and column of the box mixes them. The
            // zeros put unselected pixels inside the box, where Blend gives back the input
            // exactly.
            const uint8_t grades[] = {255, 128, 1, 0, 200};
            mask.pixels[size_t(y) * width + x] = grades[(x + y) % 5];
        }
    }
    // Two opposite corners pin the bounding box to rows 2 to 15 and columns 5 to 21. The unmasked
    // run below must filter that same box, or its pixels would not be the ones that the host
    // blends.
    mask.pixels[size_t(2) * width + 5] = 255; // the corners of the box stay selected
    mask.pixels[size_t(15) * width + 21] = 255;
    WriteImage(mask, folder.File("mask.png"));

    const HostOutcome masked =
        Smooth(folder.File("in.png"), folder.File("masked.png"),
               {"--mask", folder.File("mask.png"), "--memory", roomyMemory, "--radius", "2"});
    ASSERT_EQ(masked.exitCode, 0) << masked.err;
    // Supplies the filtered side of the blend: the same box given as a rectangle, with the same
    // radius and memory limit but no mask.
    const HostOutcome plain =
        Smooth(folder.File("in.png"), folder.File("plain.png"),
               {"--rect", "2,5,16,22", "--memory", roomyMemory, "--radius", "2"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;

    const Image8 result = ReadImage(folder.File("masked.png"));
    const Image8 filtered = ReadImage(folder.File("plain.png"));
    ASSERT_EQ(result.planes, 3);
    for (size_t pixel = 0; pixel < size_t(width) * height; ++pixel) {
        for (size_t plane = 0; plane < 3; ++plane) {
            // Samples are interleaved by pixel, while the mask has one byte per pixel that serves
            // all three planes.
            const size_t at = pixel * 3 + plane;
            ASSERT_EQ(result.pixels[at],
                      Blend(input.pixels[at], filtered.pixels[at], mask.pixels[pixel]))
                << "pixel " << pixel << " plane " << plane;
        }
    }
    // Makes sure that the filter had a visible effect, since a host that did nothing could
    // otherwise agree with an engine that did nothing.
    EXPECT_NE(result.pixels, input.pixels);
}

struct BandCase {
    int32_t channels;
    int32_t memory; // bytes; the engine gets an eighth as its band budget
    float radius;
    // A lower bound, not the exact number of bands.
    int32_t fewestBands;
};

TEST(KrfhostSmoothRun, ATinyMemoryLimitForcesManyBandsWithTheEnginesResult) {
    // Band height g = ((memory / 8 - 65536) - 8 W (r + 1)) / (2 W (planes + 2)) for W = 40.
    const BandCase cases[] = {
        {3, 546688, 1.5f, 6},  // g = 5
        {1, 535168, 1.0f, 12}, // g = 3 over one plane
        {3, 600000, 3.0f, 2},  // g = 20
    };
    for (const BandCase& c : cases) {
        ScratchFolder folder;
        const Image8 input = TestPicture(40, 30, c.channels, 7);
        WriteImage(input, folder.File("in.png"));
        const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.png"),
                                           {"--memory", std::to_string(c.memory), "--radius",
                                            std::to_string(c.radius), "--mode", "overlay-edge"});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        // Runs under the very limit that the host was given, so both have to split the picture
        // under the same budget.
        const EngineRun engine = RunEngineDirectly(ColourPlanes(input), {0, 0, 30, 40},
                                                   {c.radius, 25.0f, 5, 2}, c.memory);
        ASSERT_EQ(engine.result, 0);
        // The bands are counted in the direct run. The check makes sure that the limit is really
        // tight enough to split the picture, as otherwise the pixel comparison would say nothing
        // about the seams between bands.
        EXPECT_GE(engine.bands, c.fewestBands) << c.memory;
        EXPECT_EQ(ColourPlanes(ReadImage(folder.File("out.png"))), engine.output) << c.memory;
        // The progress bar is written to the error output and must have reached its end.
        EXPECT_NE(outcome.err.find("100%"), std::string::npos) << outcome.err;
    }
}

// The host's limit depends on the machine, so the engine simply gets an ample 256 MiB and the two
// limits need not agree. The empty parameters must equal the module's defaults for the pixels to
// match.
TEST(KrfhostSmoothRun, WithoutMemoryOptionTheMachinesDefaultSmoothsInOneBand) {
    ScratchFolder folder;
    const Image8 input = TestPicture(width, height, 3);
    WriteImage(input, folder.File("in.png"));
    const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.tga"), {});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(ColourPlanes(ReadImage(folder.File("out.tga"))),
              ExpectedColour(input, {0, 0, height, width}, {}, 256 << 20));
}

TEST(KrfhostSmoothRun, EveryThreadCountGivesTheEnginesResultAndTimesSayWhereTheTimeWent) {
    ScratchFolder folder;
    const Image8 input = TestPicture(150, 120, 3, 5);
    WriteImage(input, folder.File("in.png"));
    // Worked out once, because the number of threads must not change a single pixel. The 15 stands
    // for the medium quality passed in every run below.
    const Image8 expected =
        ExpectedColour(input, {0, 0, 120, 150}, {3.0f, 25.0f, 15, 0}, roomyMemoryBytes);
    for (const char* threads : {"1", "3", "16"}) {
        const HostOutcome outcome =
            Smooth(folder.File("in.png"), folder.File("out.png"),
                   {"--quality", "medium", "--memory", roomyMemory, "--threads", threads, "--times",
                    folder.File("times.json")});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(ColourPlanes(ReadImage(folder.File("out.png"))), expected) << threads;

        const nlohmann::json times = nlohmann::json::parse(ReadBytes(folder.File("times.json")));
        EXPECT_EQ(times["format"], "krfhost times");
        std::vector<std::string> steps;
        double processor = 0.0;
        for (const auto& call : times["calls"]) {
            steps.push_back(call["step"]);
            // Serving is part of a call's time, so it can never be more than the whole.
            EXPECT_GE(call["seconds"].get<double>(), call["serving"].get<double>());
            EXPECT_GE(call["processor"].get<double>(), 0.0);
            processor += call["processor"].get<double>();
        }
        // Exact list and order: this run must get by with a single continue call.
        EXPECT_EQ(steps, (std::vector<std::string>{"prepare", "start", "continue", "finish"}));
        const double total = times["total"];
        EXPECT_GT(times["module"].get<double>(), 0.0);
        // The processor seconds of all calls, counted as the system counts them (in steps too
        // coarse for a small run to show).
        ASSERT_TRUE(times.contains("processor"));
        // The tolerance allows for rounding in the sum and in the numbers written as text.
        EXPECT_NEAR(times["processor"].get<double>(), processor, 1e-9);
        // Only a lower bound, since the run also spends time outside these four parts. Module and
        // serving times are added here, so they must not overlap, or the sum could come out above
        // the total.
        EXPECT_GE(total, times["read"].get<double>() + times["module"].get<double>() +
                             times["serving"].get<double>() + times["write"].get<double>());
    }
}

// All sixteen pairs of formats are run. Only the size is compared, since JPEG on either side
// changes the pixels.
TEST(KrfhostSmoothRun, EveryInputFormatIsReadAndEveryOutputFormatWritten) {
    const Image8 input = TestPicture(width, height, 3);
    for (const char* in : {"in.png", "in.bmp", "in.tga", "in.jpg"}) {
        for (const char* out : {"out.png", "out.bmp", "out.tga", "out.jpeg"}) {
            ScratchFolder folder;
            WriteImage(input, folder.File(in));
            const HostOutcome outcome = Smooth(folder.File(in), folder.File(out), {});
            ASSERT_EQ(outcome.exitCode, 0) << in << " -> " << out << ": " << outcome.err;
            const Image8 output = ReadImage(folder.File(out));
            EXPECT_EQ(output.width, width);
            EXPECT_EQ(output.height, height);
        }
    }
    ScratchFolder folder;
    // A grey picture of 4 by 3 pixels, so exactly 12 bytes must follow the header. The PNG made
    // from it has to stay at one plane and not be widened to RGB.
    WriteBytes(folder.File("in.pgm"), "P5\n4 3\n255\n" + std::string(12, '\x40'));
    const HostOutcome grey = Smooth(folder.File("in.pgm"), folder.File("out.png"), {});
    ASSERT_EQ(grey.exitCode, 0) << grey.err;
    EXPECT_EQ(ReadImage(folder.File("out.png")).planes, 1);
}

// A batch run shows no dialog, so the dump it is asked for lists no display; the folder is made.
TEST(KrfhostSmoothRun, ADisplayDumpOfABatchRunHoldsTheListAlone) {
    ScratchFolder folder;
    WriteImage(TestPicture(width, height, 3), folder.File("in.png"));
    const HostOutcome outcome = Smooth(folder.File("in.png"), folder.File("out.png"),
                                       {"--display-dump", folder.File("shown")});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // Binary mode keeps the line ends as they were written, so the comparison also requires a bare
    // newline after the header.
    std::ifstream list(folder.File("shown") + "/display.tsv", std::ios::binary);
    std::stringstream text;
    text << list.rdbuf();
    // Only the line of column names is there; an entry for a displayed picture would follow it.
    EXPECT_EQ(text.str(), "call\tx\ty\twidth\theight\tplanes\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("shown") + "/display-0001.png"));
}

} // namespace
