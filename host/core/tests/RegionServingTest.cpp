// Serving rectangles: padding codes, sample steps, and the requests the host refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/HostResultCodes.h"
#include "host/core/RegionServing.h"

namespace veltane::host {
namespace {

// 4 x 3, two planes: plane 0 = 10 * y + x, plane 1 = 100 + 10 * y + x.
Image8 Small() {
    Image8 image(4, 3, 2);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            image.At(x, y, 0) = uint8_t(10 * y + x);
            image.At(x, y, 1) = uint8_t(100 + 10 * y + x);
        }
    }
    return image;
}

struct ServeCase {
    const char* name;
    RegionLayout layout;
    std::vector<uint8_t> expected;
};

class Serving : public testing::TestWithParam<ServeCase> {};

TEST_P(Serving, DeliversTheExpectedBytes) {
    std::vector<uint8_t> buffer{1, 2, 3};
    ASSERT_EQ(ServeRegion(Small(), GetParam().layout, buffer), 0);
    EXPECT_EQ(buffer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, Serving,
    testing::Values(
        ServeCase{"inside",
                  {{1, 1, 3, 3}, 0, 1, paddingZero, 65536},
                  {11, 111, 12, 112, 21, 121, 22, 122}},
        ServeCase{"onePlane", {{0, 2, 1, 4}, 1, 1, paddingZero, 65536}, {102, 103}},
        ServeCase{"empty", {{2, 1, 2, 3}, 0, 1, paddingZero, 65536}, {}},
        // Outside the image: -1 delivers zeros, -2 repeats the nearest edge pixel, 0..255 fill.
        ServeCase{"zeroPadding", {{-1, 3, 1, 5}, 0, 0, paddingZero, 65536}, {0, 0, 3, 0}},
        ServeCase{
            "edgeReplicate", {{-1, 3, 1, 5}, 0, 0, paddingEdgeReplicate, 65536}, {3, 3, 3, 3}},
        ServeCase{"edgeReplicateCorner",
                  {{2, -2, 4, 0}, 0, 0, paddingEdgeReplicate, 65536},
                  {20, 20, 20, 20}},
        ServeCase{"fillValue", {{2, 3, 4, 5}, 0, 0, 7, 65536}, {23, 7, 7, 7}},
        // Sample step R: the rectangle counts in units of R, each pixel the top-left of its block.
        ServeCase{"stepTwo", {{0, 0, 2, 2}, 0, 0, paddingZero, 2 * 65536}, {0, 2, 20, 22}},
        ServeCase{"stepTwoOffset", {{1, 1, 2, 2}, 0, 0, paddingZero, 2 * 65536}, {22}},
        ServeCase{"stepThreeReplicatedEdge",
                  {{0, 0, 2, 2}, 0, 0, paddingEdgeReplicate, 3 * 65536},
                  {0, 3, 20, 23}}),
    [](const testing::TestParamInfo<ServeCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    RegionLayout layout;
    int16_t expected;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AnswerWithAnErrorAndDeliverNothing) {
    std::vector<uint8_t> buffer{1, 2, 3};
    EXPECT_EQ(ServeRegion(Small(), GetParam().layout, buffer), GetParam().expected);
    EXPECT_TRUE(buffer.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Refusals,
    testing::Values(
        RefusalCase{
            "planeBeyondImage", {{0, 0, 1, 1}, 0, 2, paddingZero, 65536}, hostBadRequestError},
        RefusalCase{
            "negativePlane", {{0, 0, 1, 1}, -1, 0, paddingZero, 65536}, hostBadRequestError},
        RefusalCase{
            "planesReversed", {{0, 0, 1, 1}, 1, 0, paddingZero, 65536}, hostBadRequestError},
        RefusalCase{"rectReversed", {{2, 0, 1, 1}, 0, 0, paddingZero, 65536}, hostBadRequestError},
        RefusalCase{"zeroStep", {{0, 0, 1, 1}, 0, 0, paddingZero, 0}, hostBadRequestError},
        RefusalCase{"unknownPaddingOutside", {{0, 0, 1, 5}, 0, 0, -3, 65536}, hostBadRequestError},
        RefusalCase{"tooLarge",
                    {{-32768, -32768, 32767, 32767}, 0, 1, paddingZero, 65536},
                    hostOutOfMemoryError}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Serving, AnUnknownPaddingCodeIsFineInsideTheImage) {
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ServeRegion(Small(), {{0, 0, 1, 1}, 0, 0, -3, 65536}, buffer), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>{0});
}

TEST(Committing, WritesOnlyTheRequestedPlanesInsideTheImage) {
    Image8 image = Small();
    const std::vector<uint8_t> buffer{90, 91, 92, 93};
    CommitRegion(buffer, {{-1, 2, 1, 4}, 1, 1, paddingZero, 65536}, image);
    Image8 expected = Small();
    expected.At(2, 0, 1) = 92;
    expected.At(3, 0, 1) = 93;
    EXPECT_EQ(image, expected);
}

} // namespace
} // namespace veltane::host
