#include "host/program/ImageMapping.h"

#include <gtest/gtest.h>

#include "host/program/JobError.h"

namespace {

// Two pixels with distinct bytes in every channel.
Image TwoPixels(int32_t channels) {
    Image image;
    image.width = 2;
    image.height = 1;
    image.channels = channels;
    for (int32_t i = 0; i < 2 * channels; ++i) {
        image.pixels.push_back(static_cast<uint8_t>(10 + i));
    }
    return image;
}

TEST(KrfhostImageMapping, ChannelsBecomeColourPlanesAndTransparency) {
    struct Case {
        int32_t channels;
        int16_t mode;
        int16_t planes;
        std::vector<uint8_t> colour;
        std::vector<uint8_t> alpha; // empty: no transparency
    };
    const Case cases[] = {
        {1, imageModeGrey, 1, {10, 11}, {}},
        {2, imageModeGrey, 1, {10, 12}, {11, 13}},
        {3, imageModeRgb, 3, {10, 11, 12, 13, 14, 15}, {}},
        {4, imageModeRgb, 3, {10, 11, 12, 14, 15, 16}, {13, 17}},
    };
    for (const Case& c : cases) {
        const HostImage host = MapToHost(TwoPixels(c.channels));
        EXPECT_EQ(host.imageMode, c.mode) << c.channels;
        EXPECT_EQ(host.planeCount, c.planes) << c.channels;
        EXPECT_EQ(host.colour, c.colour) << c.channels;
        EXPECT_EQ(host.hasTransparency, !c.alpha.empty()) << c.channels;
        EXPECT_EQ(host.alpha, c.alpha) << c.channels;
        EXPECT_EQ(host.width, 2);
        EXPECT_EQ(host.height, 1);
    }
}

TEST(KrfhostImageMapping, MappingBackRestoresTheFileLayout) {
    for (int32_t channels = 1; channels <= 4; ++channels) {
        const Image image = TwoPixels(channels);
        const Image back = MapFromHost(MapToHost(image));
        EXPECT_EQ(back.channels, channels);
        EXPECT_EQ(back.pixels, image.pixels) << channels;
    }
}

TEST(KrfhostImageMapping, ChangedColourKeepsTheTransparency) {
    HostImage host = MapToHost(TwoPixels(4));
    for (uint8_t& byte : host.colour) {
        byte = 200;
    }
    const Image back = MapFromHost(host);
    EXPECT_EQ(back.pixels, (std::vector<uint8_t>{200, 200, 200, 13, 200, 200, 200, 17}));
}

TEST(KrfhostImageMapping, OtherChannelCountsAreRefused) {
    for (const int32_t channels : {0, 5}) {
        Image image = TwoPixels(1);
        image.channels = channels;
        EXPECT_THROW(MapToHost(image), JobError) << channels;
    }
}

} // namespace
