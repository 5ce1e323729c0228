/*
 * Pins how an image's channel count, alone or with a named kind of planes, turns into an image
 * mode, a number of colour planes and a transparency flag. Pixel data comes from one helper whose
 * bytes differ, so a kept byte shows which position it came from. The description is also passed
 * on to the step that puts the input's alpha back into a changed output. Unsupported counts must
 * end in a JobError.
 */
#include "host/program/ImageMapping.h"

#include <gtest/gtest.h>

#include "host/program/JobError.h"

using veltane::host::Image8;

namespace {

// Two pixels with distinct bytes in every channel.
Image8 TwoPixels(int32_t channels) {
    // Bytes count up from 10 across both pixels, channel by channel: four channels give 10 to 13,
    // then 14 to 17. The largest count used here, 17, ends at 43, so no value wraps or repeats.
    Image8 image(2, 1, channels);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(10 + i);
    }
    return image;
}

TEST(KrfhostImageMapping, ChannelsBecomeColourPlanesAndTransparency) {
    struct Case {
        int32_t channels;
        int16_t mode;
        int16_t planes;
        bool transparency;
    };
    // Without a kind, the count alone decides: one or two channels are grey, three or four RGB,
    // and an even count means the last channel is alpha.
    const Case cases[] = {
        {1, imageModeGrey, 1, false},
        {2, imageModeGrey, 1, true},
        {3, imageModeRgb, 3, false},
        {4, imageModeRgb, 3, true},
    };
    for (const Case& c : cases) {
        const ImageDescription description = DescribeImage(TwoPixels(c.channels));
        EXPECT_EQ(description.imageMode, c.mode) << c.channels;
        EXPECT_EQ(description.planeCount, c.planes) << c.channels;
        EXPECT_EQ(description.hasTransparency, c.transparency) << c.channels;
    }
}

TEST(KrfhostImageMapping, ChangedColourKeepsTheTransparency) {
    struct Case {
        int32_t channels;
        std::vector<uint8_t> kept; // the output after the input's transparency is put back
    };
    const Case cases[] = {
        {1, {200, 200}},
        {2, {200, 11, 200, 13}},
        {3, {200, 200, 200, 200, 200, 200}},
        {4, {200, 200, 200, 13, 200, 200, 200, 17}},
    };
    for (const Case& c : cases) {
        const Image8 input = TwoPixels(c.channels);
        // The fill of 200 occurs nowhere in the input, so any other byte in the result was copied
        // from it. With four channels, alpha sits at indexes 3 and 7, hence 13 and 17.
        Image8 output(2, 1, c.channels, 200);
        KeepInputTransparency(DescribeImage(input), input, output);
        EXPECT_EQ(output.pixels, c.kept) << c.channels;
    }
}

TEST(KrfhostImageMapping, OtherChannelCountsAreRefused) {
    // The nearest counts on either side of the accepted 1 to 4.
    for (const int32_t channels : {0, 5}) {
        EXPECT_THROW(DescribeImage(Image8(2, 1, channels)), JobError) << channels;
    }
}

// Each kind of planes as the record describes it: its image mode, its colour planes and whether
// one more plane is the layer's transparency; a count the kind does not have is refused.
TEST(KrfhostImageMapping, EachKindOfPlanesHasItsModeAndItsPlanes) {
    struct Case {
        PlaneKind kind;
        int32_t channels;
        int16_t mode;
        int16_t planes; // 0: refused
        bool transparency;
    };
    // Modes are written as plain numbers, so a changed constant fails here too. Multichannel never
    // treats a plane as transparency: two planes stay two, where grey makes them one plus alpha.
    // Its limit is tested from both sides, 16 and 17.
    const Case cases[] = {
        {PlaneKind::grey, 1, 1, 1, false},
        {PlaneKind::grey, 2, 1, 1, true},
        {PlaneKind::grey, 3, 0, 0, false},
        {PlaneKind::rgb, 3, 3, 3, false},
        {PlaneKind::rgb, 4, 3, 3, true},
        {PlaneKind::rgb, 2, 0, 0, false},
        {PlaneKind::cmyk, 4, 4, 4, false},
        {PlaneKind::cmyk, 5, 4, 4, true},
        {PlaneKind::cmyk, 3, 0, 0, false},
        {PlaneKind::cmyk, 6, 0, 0, false},
        {PlaneKind::lab, 3, 9, 3, false},
        {PlaneKind::lab, 4, 9, 3, true},
        {PlaneKind::lab, 1, 0, 0, false},
        {PlaneKind::duotone, 1, 8, 1, false},
        {PlaneKind::duotone, 2, 8, 1, true},
        {PlaneKind::duotone, 4, 0, 0, false},
        {PlaneKind::multichannel, 1, 7, 1, false},
        {PlaneKind::multichannel, 2, 7, 2, false},
        {PlaneKind::multichannel, 5, 7, 5, false},
        {PlaneKind::multichannel, 16, 7, 16, false},
        {PlaneKind::multichannel, 17, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::string name =
            std::string(TraitsOf(c.kind).option) + " of " + std::to_string(c.channels);
        if (c.planes == 0) {
            EXPECT_THROW(DescribeImage(TwoPixels(c.channels), c.kind), JobError) << name;
            continue;
        }
        const ImageDescription description = DescribeImage(TwoPixels(c.channels), c.kind);
        EXPECT_EQ(description.imageMode, c.mode) << name;
        EXPECT_EQ(description.planeCount, c.planes) << name;
        EXPECT_EQ(description.hasTransparency, c.transparency) << name;
        EXPECT_EQ(description.kind, c.kind) << name;
    }
}

TEST(KrfhostImageMapping, APlaneCountOfAnotherKindSaysWhatTheKindHas) {
    // Caught by hand because the wording matters as well as the type. Without FAIL, a call that
    // throws nothing would pass.
    try {
        DescribeImage(TwoPixels(3), PlaneKind::cmyk);
        FAIL() << "three planes taken as CMYK";
    } catch (const JobError& error) {
        EXPECT_STREQ(error.what(), "CMYK images have 4 planes, or 5 with alpha; this one has 3");
    }
}

// CMYK's alpha follows its four colour planes and stays as it was.
TEST(KrfhostImageMapping, TheTransparencyAfterFourColourPlanesIsKept) {
    const Image8 input = TwoPixels(5);
    Image8 output(2, 1, 5, 200);
    // The kind has to be given, since five channels without one are refused. Alpha is every fifth
    // byte, so 14 and 19 survive.
    KeepInputTransparency(DescribeImage(input, PlaneKind::cmyk), input, output);
    EXPECT_EQ(output.pixels,
              (std::vector<uint8_t>{200, 200, 200, 200, 14, 200, 200, 200, 200, 19}));
}

} // namespace
