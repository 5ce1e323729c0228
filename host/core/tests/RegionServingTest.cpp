// Serving rectangles: padding codes, sample steps, and the requests the host refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/HostResultCodes.h"
#include "host/core/RegionServing.h"

namespace veltane::host {
namespace {

// 4 x 3, two planes: plane 0 = 10 * y + x, plane 1 = 100 + 10 * y + x.
Image8 Small() {
    // Each byte names its own place: 23 is x 3, y 2 on plane 0, and 123 is the same pixel on plane
    // 1. No two samples are equal, so a swapped axis or plane shows up in the delivered bytes.
    Image8 image(4, 3, 2);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            image.At(x, y, 0) = uint8_t(10 * y + x);
            image.At(x, y, 1) = uint8_t(100 + 10 * y + x);
        }
    }
    return image;
}

// The layout's values are, in order: the rectangle as top, left, bottom, right (the last two
// exclusive), first plane, last plane (inclusive), padding code, sample step. The expected bytes
// are packed row by row with the planes of a pixel side by side.
struct ServeCase {
    const char* name;
    RegionLayout layout;
    std::vector<uint8_t> expected;
};

class Serving : public testing::TestWithParam<ServeCase> {};

TEST_P(Serving, DeliversTheExpectedBytes) {
    // The old content must be gone after serving; the "empty" case would otherwise pass or fail by
    // luck.
    std::vector<uint8_t> buffer{1, 2, 3};
    ASSERT_EQ(ServeRegion(Small(), GetParam().layout, buffer), 0);
    EXPECT_EQ(buffer, GetParam().expected);
}

// In "zeroPadding" the rectangle covers rows -1 and 0 and columns 3 and 4: row -1 gives 0, 0, then
// row 0 gives the real pixel 3 and a 0 for column 4. In "stepThreeReplicatedEdge" the positions
// are 0 and 3 on both axes; column 3 exists, row 3 is clamped to row 2, hence 20 and 23.
// ShapedServing runs over this same table, so a case added here is tested in each shape too.
const ServeCase serveCases[] = {
    ServeCase{
        "inside", {{1, 1, 3, 3}, 0, 1, paddingZero, 65536}, {11, 111, 12, 112, 21, 121, 22, 122}},
    ServeCase{"onePlane", {{0, 2, 1, 4}, 1, 1, paddingZero, 65536}, {102, 103}},
    ServeCase{"empty", {{2, 1, 2, 3}, 0, 1, paddingZero, 65536}, {}},
    // Outside the image: -1 delivers zeros, -2 repeats the nearest edge pixel, 0..255 fill.
    ServeCase{"zeroPadding", {{-1, 3, 1, 5}, 0, 0, paddingZero, 65536}, {0, 0, 3, 0}},
    ServeCase{"edgeReplicate", {{-1, 3, 1, 5}, 0, 0, paddingEdgeReplicate, 65536}, {3, 3, 3, 3}},
    ServeCase{"edgeReplicateCorner",
              {{2, -2, 4, 0}, 0, 0, paddingEdgeReplicate, 65536},
              {20, 20, 20, 20}},
    ServeCase{"fillValue", {{2, 3, 4, 5}, 0, 0, 7, 65536}, {23, 7, 7, 7}},
    // Sample step R: the rectangle counts in units of R, each pixel the top-left of its block.
    ServeCase{"stepTwo", {{0, 0, 2, 2}, 0, 0, paddingZero, 2 * 65536}, {0, 2, 20, 22}},
    ServeCase{"stepTwoOffset", {{1, 1, 2, 2}, 0, 0, paddingZero, 2 * 65536}, {22}},
    ServeCase{"stepThreeReplicatedEdge",
              {{0, 0, 2, 2}, 0, 0, paddingEdgeReplicate, 3 * 65536},
              {0, 3, 20, 23}}};

INSTANTIATE_TEST_SUITE_P(Regions, Serving, testing::ValuesIn(serveCases),
                         [](const testing::TestParamInfo<ServeCase>& info) {
                             // The case name becomes part of the test name, where GoogleTest
                             // accepts letters, digits and underscores but no spaces, and it must
                             // be unique within the table.
                             return std::string(info.param.name);
                         });

// A host that lays its buffers out otherwise delivers the same pixels: rows the padding longer
// (the gaps hold the gap byte), the first pixel at the distance asked from a 64-byte boundary.
struct ShapeCase {
    const char* name;
    // Row padding in bytes first, then the wanted distance from a 64-byte boundary; without a
    // value there, the placement is left open.
    DeliveryShape shape;
};

class ShapedServing : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapedServing, DeliversThePackedPixelsInTheShapeAskedFor) {
    const DeliveryShape& shape = GetParam().shape;
    for (const ServeCase& c : serveCases) {
        SCOPED_TRACE(c.name);
        DeliveredBuffer buffer;
        // Leftover storage from an earlier use must not leak into the result, least of all into
        // the empty case.
        buffer.storage.assign(5, 1);
        ASSERT_EQ(ServeRegion(Small(), c.layout, shape, buffer), 0);
        // An empty rectangle has no first pixel and no stride. The checks further down need at
        // least one row, since they compute rows - 1.
        if (c.expected.empty()) {
            EXPECT_EQ(buffer.first, nullptr);
            EXPECT_EQ(buffer.rowStride, 0);
            EXPECT_TRUE(buffer.Pixels().empty());
            continue;
        }
        const int32_t rowBytes = RegionRowBytes(c.layout);
        // For "inside" a row is 2 pixels x 2 planes = 4 bytes. With a row padding of 5 the stride
        // is 9, and the 8 expected bytes make 2 rows.
        ASSERT_EQ(buffer.rowBytes, rowBytes);
        ASSERT_EQ(buffer.rowStride, rowBytes + shape.rowPadding);
        ASSERT_EQ(buffer.rows, int32_t(c.expected.size()) / rowBytes);
        // Tests whether a distance was asked for, not whether it is nonzero, so a distance of 0 is
        // checked as well.
        if (shape.misalignment) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.first) % 64,
                      uintptr_t(*shape.misalignment));
        }
        std::vector<uint8_t> pixels;
        for (int32_t k = 0; k < buffer.rows; ++k) {
            const uint8_t* row = buffer.first + size_t(k) * size_t(buffer.rowStride);
            pixels.insert(pixels.end(), row, row + rowBytes);
            // The gap is compared after the last row too, so the storage has to reach a full
            // stride past the start of that row.
            EXPECT_EQ(std::vector<uint8_t>(row + rowBytes, row + buffer.rowStride),
                      std::vector<uint8_t>(size_t(shape.rowPadding), rowGapByte))
                << "the gap after row " << k;
        }
        EXPECT_EQ(pixels, c.expected);
        // The view ends with the last pixel and leaves out the last gap: 2 rows of 4 bytes at a
        // stride of 9 make 9 + 4 = 13 bytes.
        EXPECT_EQ(buffer.Pixels().size(),
                  size_t(buffer.rows - 1) * size_t(buffer.rowStride) + size_t(rowBytes));

        // Written back from its shape, the buffer lands where the packed one would.
        Image8 fromShaped = Small();
        Image8 fromPacked = Small();
        // The write-back is compared at sample step 1 only, which is 65536 in 16.16 fixed point.
        if (c.layout.sampleStep == 65536) {
            for (int32_t k = 0; k < buffer.rows; ++k) {
                // Values from 200 up do not occur in the image, whose largest is 123, and they
                // differ by row. The gaps keep their gap byte, so a commit that ignored the stride
                // would write other bytes than the packed one.
                std::fill_n(buffer.first + size_t(k) * size_t(buffer.rowStride), rowBytes,
                            uint8_t(200 + k));
            }
            std::vector<uint8_t> packed;
            for (int32_t k = 0; k < buffer.rows; ++k) {
                packed.insert(packed.end(), size_t(rowBytes), uint8_t(200 + k));
            }
            CommitRegion(buffer, c.layout, fromShaped);
            CommitRegion(packed, c.layout, fromPacked);
            EXPECT_EQ(fromShaped, fromPacked);
            const HostRect& r = c.layout.rect;
            // Only a rectangle that overlaps the 4 x 3 image can change it. "edgeReplicateCorner"
            // ends at column 0, so its commit has nothing to write and the images just have to
            // agree.
            if (r.left < 4 && r.right > 0 && r.top < 3 && r.bottom > 0) {
                EXPECT_NE(fromShaped, Small()) << "the commit wrote something";
            }
        }
    }
}

// The distances 0 and 63 are the two ends of the accepted range; the test below takes the values
// just outside it.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapedServing,
                         testing::Values(ShapeCase{"packedAnywhere", {0, std::nullopt}},
                                         ShapeCase{"paddedRows", {5, std::nullopt}},
                                         ShapeCase{"longestPadding", {4096, std::nullopt}},
                                         ShapeCase{"onABoundary", {0, 0}},
                                         ShapeCase{"oddlyPlaced", {0, 7}},
                                         ShapeCase{"lastPlaceBeforeABoundary", {3, 63}},
                                         ShapeCase{"paddedAndMisaligned", {1, 33}}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

// A plain test may share the suite's name because the parameterised ones are registered with their
// prefix, as Shapes/ShapedServing. It does not use the fixture class.
TEST(ShapedServing, AShapeOutsideItsRangeIsABadRequest) {
    for (const DeliveryShape& shape :
         {DeliveryShape{-1, std::nullopt}, DeliveryShape{0, -1}, DeliveryShape{0, 64}}) {
        DeliveredBuffer buffer;
        // The layout is a valid single pixel, so the shape alone causes the refusal.
        EXPECT_EQ(ServeRegion(Small(), {{0, 0, 1, 1}, 0, 0, paddingZero, 65536}, shape, buffer),
                  hostBadRequestError);
        EXPECT_EQ(buffer.first, nullptr);
    }
}

struct RefusalCase {
    const char* name;
    RegionLayout layout;
    int16_t expected;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AnswerWithAnErrorAndDeliverNothing) {
    // Filled beforehand, so that a refusal has to empty the buffer and not merely leave it alone.
    std::vector<uint8_t> buffer{1, 2, 3};
    EXPECT_EQ(ServeRegion(Small(), GetParam().layout, buffer), GetParam().expected);
    EXPECT_TRUE(buffer.empty());
}

// "unknownPaddingOutside" reaches column 4 of a 4-wide image, so the code -3 is really needed
// there. "tooLarge" is well formed but asks for 65535 x 65535 x 2 = 8589672450 bytes, more than 32
// bits can count, and so gets the memory error instead of the bad-request one.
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

// The padding code matters only once a pixel lies outside the image; the counterpart is
// "unknownPaddingOutside" above.
TEST(Serving, AnUnknownPaddingCodeIsFineInsideTheImage) {
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ServeRegion(Small(), {{0, 0, 1, 1}, 0, 0, -3, 65536}, buffer), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>{0});
}

TEST(Committing, WritesOnlyTheRequestedPlanesInsideTheImage) {
    Image8 image = Small();
    const std::vector<uint8_t> buffer{90, 91, 92, 93};
    // The rectangle covers rows -1 and 0, columns 2 and 3. The first buffer row, 90 and 91,
    // belongs to row -1 and is dropped; 92 and 93 land in row 0 of plane 1, and plane 0 stays as
    // it was.
    CommitRegion(buffer, {{-1, 2, 1, 4}, 1, 1, paddingZero, 65536}, image);
    Image8 expected = Small();
    expected.At(2, 0, 1) = 92;
    expected.At(3, 0, 1) = 93;
    EXPECT_EQ(image, expected);
}

} // namespace
} // namespace veltane::host
