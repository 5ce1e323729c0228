#include "host/program/ImageMapping.h"

#include <gtest/gtest.h>

#include "host/program/JobError.h"

using veltane::host::Image8;

namespace {

// Two pixels with distinct bytes in every channel.
Image8 TwoPixels(int32_t channels) {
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
        Image8 output(2, 1, c.channels, 200);
        KeepInputTransparency(DescribeImage(input), input, output);
        EXPECT_EQ(output.pixels, c.kept) << c.channels;
    }
}

TEST(KrfhostImageMapping, OtherChannelCountsAreRefused) {
    for (const int32_t channels : {0, 5}) {
        EXPECT_THROW(DescribeImage(Image8(2, 1, channels)), JobError) << channels;
    }
}

} // namespace
