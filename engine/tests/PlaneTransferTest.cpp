// One plane in and out of interleaved rows, against the definition pixel by pixel: widths around
// the sixteen pixels moved at a time, every plane count the engine meets and every plane of each.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/PlaneTransfer.h"

namespace {

// `pointers` leads into the buffers of `bytes`. Moving a Rows keeps them good, but the pointers of
// a copy would still lead into the original.
struct Rows {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint8_t*> pointers;
};

Rows RandomRows(int32_t rows, int32_t length, std::mt19937& random) {
    Rows result;
    result.bytes.resize(rows);
    for (auto& row : result.bytes) {
        row.resize(length);
        for (auto& byte : row) {
            byte = static_cast<uint8_t>(random());
        }
        // Taken only once the row has its final length, because a later resize could move its
        // buffer.
        result.pointers.push_back(row.data());
    }
    return result;
}

constexpr int32_t testRows = 3;
// One below, at and one above one and two blocks of sixteen, then longer rows with a remainder: 47
// is two blocks and 15 pixels, 100 is six blocks and 4.
constexpr int32_t widths[] = {1, 2, 15, 16, 17, 31, 32, 33, 47, 100};

// The parameter is the number of planes interleaved in each row.
class PlaneTransfer : public ::testing::TestWithParam<int32_t> {};

TEST_P(PlaneTransfer, LoadsEveryPlaneAsInputAndThirtyTwoTimesIt) {
    const int32_t planes = GetParam();
    std::mt19937 random(planes);
    for (const int32_t width : widths) {
        for (int32_t k = 0; k < planes; ++k) {
            Rows source = RandomRows(testRows, width * planes, random);
            std::vector<std::vector<uint8_t>> input(testRows, std::vector<uint8_t>(width));
            std::vector<std::vector<int16_t>> work(testRows, std::vector<int16_t>(width));
            std::vector<uint8_t*> inputRows;
            std::vector<int16_t*> workRows;
            for (int32_t i = 0; i < testRows; ++i) {
                inputRows.push_back(input[i].data());
                workRows.push_back(work[i].data());
            }
            LoadPlane(source.pointers.data(), inputRows.data(), workRows.data(), testRows, width,
                      planes, k);
            for (int32_t i = 0; i < testRows; ++i) {
                for (int32_t x = 0; x < width; ++x) {
                    // Pixel x of plane k sits at byte x * planes + k: with 3 planes, pixel 5 of
                    // plane 2 is byte 17.
                    const uint8_t value = source.bytes[i][x * planes + k];
                    ASSERT_EQ(input[i][x], value) << "width " << width << " plane " << k;
                    ASSERT_EQ(work[i][x], value * 32) << "width " << width << " plane " << k;
                }
            }
        }
    }
}

TEST_P(PlaneTransfer, StoresRoundedClampedValuesAndLeavesTheOtherPlanes) {
    const int32_t planes = GetParam();
    std::mt19937 random(100 + planes);
    // The whole range the sweeps leave, its ends and the values around each rounding step.
    std::uniform_int_distribution<int> workValue(-8191, 8191);
    for (const int32_t width : widths) {
        for (int32_t k = 0; k < planes; ++k) {
            Rows dest = RandomRows(testRows, width * planes, random);
            // A full copy from before the store, so that a byte written into a neighbouring plane
            // is noticed.
            const std::vector<std::vector<uint8_t>> before = dest.bytes;
            std::vector<std::vector<int16_t>> work(testRows, std::vector<int16_t>(width));
            std::vector<int16_t*> workRows;
            for (int32_t i = 0; i < testRows; ++i) {
                for (int32_t x = 0; x < width; ++x) {
                    // The row number shifts the list, so even a width of 1 tries three of these
                    // values: -8191, 8191 and -17. From the ninth pixel on, the values are random.
                    const int16_t ends[] = {-8191, 8191, -17, -16, 15, 16, 8159, 8160};
                    work[i][x] =
                        x < 8 ? ends[(x + i) % 8] : static_cast<int16_t>(workValue(random));
                }
                workRows.push_back(work[i].data());
            }
            StorePlane(dest.pointers.data(), workRows.data(), testRows, width, planes, k);
            for (int32_t i = 0; i < testRows; ++i) {
                for (int32_t x = 0; x < width * planes; ++x) {
                    // Byte x belongs to plane x % planes of pixel x / planes: with 4 planes, byte
                    // 11 is plane 3 of pixel 2. The expected value relies on WorkToPixel, whose
                    // own results are pinned by literal numbers in the last test.
                    const uint8_t expected =
                        x % planes == k ? WorkToPixel(work[i][x / planes]) : before[i][x];
                    ASSERT_EQ(dest.bytes[i][x], expected)
                        << "width " << width << " plane " << k << " byte " << x;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PlaneCounts, PlaneTransfer, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Planes"; });

// A pixel step is 32 work units, so 48 is 1.5 and goes up to 2, while 47 stays at 1. At the ends,
// -17 would round to -1 and is clamped to 0, and 8191 would round to 256 and is clamped to 255.
// The half at -16 goes up to 0 without any clamp.
TEST(WorkToPixel, RoundsHalvesUpAndClamps) {
    const struct {
        int32_t work;
        uint8_t pixel;
    } cases[] = {{-8191, 0}, {-17, 0}, {-16, 0},    {15, 0},     {16, 1},
                 {47, 1},    {48, 2},  {8143, 254}, {8144, 255}, {8191, 255}};
    for (const auto& c : cases) {
        EXPECT_EQ(WorkToPixel(c.work), c.pixel) << c.work;
    }
}

} // namespace
