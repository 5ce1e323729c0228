// Delivery of source and destination bands, and the commit of what the module writes.
#include <gtest/gtest.h>

#include "host/core/HostResultCodes.h"
#include "host/core/tests/FakeModule.h"
#include "host/core/tests/RecordedSession.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

// Every byte distinct enough to tell pixels and planes apart.
Image8 Gradient(int32_t width, int32_t height, int32_t planes) {
    Image8 image(width, height, planes);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t p = 0; p < planes; ++p) {
                // The largest image here, 5 x 6 with 3 planes, peaks at 5 * 40 + 4 * 6 + 2 = 226,
                // so no value wraps and no two bytes are equal.
                image.At(x, y, p) = uint8_t(y * 40 + x * 6 + p);
            }
        }
    }
    return image;
}

class HostCoreBands : public testing::Test {
protected:
    // The behaviour captures locals of the test body by reference, so it must not stay installed
    // after the test.
    void TearDown() override { FakeBehaviour() = nullptr; }
};

// A module that walks the filter area in bands of two rows sharing one row, checks what it was
// given, and writes 255 - source into the destination.
TEST_F(HostCoreBands, ServesSourceUnmodifiedAndCommitsEveryBand) {
    const Image8 source = Gradient(5, 6, 3);
    std::vector<std::string> failures;
    FakeBehaviour() = [&](int16_t selector, void* record, intptr_t*) -> int16_t {
        HostFilterRecord* r = AsFilter(record);
        // Selectors other than 4 succeed without touching the record.
        if (selector != 4) {
            return 0;
        }
        r->sourceFirstPlane = r->destFirstPlane = 0;
        r->sourceLastPlane = r->destLastPlane = 2;
        r->sourceRect = r->destRect = r->filterRect;
        // Advancing by one row while asking for two makes neighbouring bands overlap. For rows 1
        // to 4 the tops are 1, 2 and 3.
        for (int16_t top = r->filterRect.top; top + 1 < r->filterRect.bottom; top += 1) {
            r->sourceRect.top = r->destRect.top = top;
            r->sourceRect.bottom = r->destRect.bottom = int16_t(top + 2);
            // Besides delivering the next band, this call has to commit the previous one first, or
            // the shared row would still show the original pixels.
            const int16_t answer = r->advanceStateProc();
            if (answer != 0) {
                return answer;
            }
            const int width = r->filterRect.right - r->filterRect.left;
            for (int k = 0; k < 2; ++k) {
                for (int j = 0; j < width * 3; ++j) {
                    // The source must stay original even in the shared row, whose destination has
                    // already been inverted.
                    const uint8_t expected = source.Pixel(r->filterRect.left, top + k)[j];
                    if (r->sourcePixels[k * r->sourceRowStride + j] != expected) {
                        failures.push_back("source differs at band " + std::to_string(top));
                    }
                    // The shared row already holds the previous band's result.
                    const uint8_t destExpected =
                        (k == 0 && top > r->filterRect.top) ? uint8_t(255 - expected) : expected;
                    if (r->destPixels[k * r->destRowStride + j] != destExpected) {
                        failures.push_back("destination differs at band " + std::to_string(top));
                    }
                    r->destPixels[k * r->destRowStride + j] = uint8_t(255 - expected);
                }
            }
        }
        // Empty rectangles ask for nothing more. Row 4 was written only in the last band, after
        // the final advance call, so its commit is left to the host.
        r->sourceRect = r->destRect = HostRect{};
        return 0;
    };

    RecordedSession session(&FakeEntry);
    RunSetup setup;
    setup.source = source;
    // The edges are top, left, bottom, right: rows 1 to 4 and columns 1 to 3, leaving a border on
    // all sides that must come through unchanged.
    setup.filterRect = HostRect{1, 1, 5, 4};
    session.Configure(setup);
    ASSERT_EQ(session.Continue(), 0);
    EXPECT_TRUE(failures.empty()) << failures.front();

    EXPECT_EQ(session.Source(), source);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const bool inside = y >= 1 && y < 5 && x >= 1 && x < 4;
            for (int32_t p = 0; p < 3; ++p) {
                // 255 - v never equals v for a whole number, so a pixel that was missed inside the
                // area, or written outside it, always shows.
                EXPECT_EQ(session.Output().At(x, y, p),
                          inside ? 255 - source.At(x, y, p) : source.At(x, y, p))
                    << x << "," << y << "," << p;
            }
        }
    }
    // Three bands mean exactly three requests; the last covers rows 3 and 4, with the bottom edge
    // 5 excluded.
    ASSERT_EQ(session.Log().AdvanceStateRequests().size(), 3u);
    EXPECT_EQ(session.Log().AdvanceStateRequests()[2].destRect.top, 3);
    EXPECT_EQ(session.Log().AdvanceStateRequests()[2].destRect.bottom, 5);
}

} // namespace
} // namespace veltane::host
