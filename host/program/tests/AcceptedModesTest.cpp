#include "host/program/AcceptedModes.h"

#include <gtest/gtest.h>

namespace {

TEST(KrfhostAcceptedModes, TheSmoothingModulesListDecodesToItsSixModes) {
    const uint8_t data[] = {0x59, 0xC0, 0x00, 0x00};
    const auto modes = DecodeAcceptedModes(data);
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->List(), (std::vector<int32_t>{1, 3, 4, 7, 8, 9}));
    for (const int32_t refused : {0, 2, 5, 6, 10, 15, 16, -1}) {
        EXPECT_FALSE(modes->Accepts(refused)) << refused;
    }
}

TEST(KrfhostAcceptedModes, FirstTwoBytesAreBigEndianAndModeNIsBitFifteenMinusN) {
    struct Case {
        std::vector<uint8_t> data;
        std::vector<int32_t> modes;
    };
    const Case cases[] = {
        {{0x80, 0x00}, {0}},
        {{0x00, 0x01}, {15}},
        {{0x40, 0x00, 0xFF, 0xFF}, {1}}, // bytes after the first two do not count
        {{0x10, 0x00}, {3}},
        {{0x00, 0x40}, {9}},
        {{0x00, 0x00}, {}},
        {{0xFF, 0xFF}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        const auto modes = DecodeAcceptedModes(c.data);
        ASSERT_TRUE(modes);
        EXPECT_EQ(modes->List(), c.modes) << int(c.data[0]) << "," << int(c.data[1]);
    }
}

TEST(KrfhostAcceptedModes, FewerThanTwoBytesIsNoList) {
    EXPECT_FALSE(DecodeAcceptedModes(std::vector<uint8_t>{}));
    EXPECT_FALSE(DecodeAcceptedModes(std::vector<uint8_t>{0x59}));
}

} // namespace
