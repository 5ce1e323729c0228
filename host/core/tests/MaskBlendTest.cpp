// Blending through the mask: exact rounding, and the session's output with and without the
// host applying the mask.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/HostSession.h"
#include "host/core/MaskBlend.h"
#include "host/core/tests/FakeModule.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

// The mask comes first here but last in BlendThroughMask, and all three inputs are bytes, so a
// swap would compile unnoticed.
struct BlendCase {
    uint8_t mask;
    uint8_t unfiltered;
    uint8_t filtered;
    uint8_t expected;
};

class Blend : public testing::TestWithParam<BlendCase> {};

TEST_P(Blend, MatchesTheTable) {
    const BlendCase& c = GetParam();
    EXPECT_EQ(BlendThroughMask(c.unfiltered, c.filtered, c.mask), c.expected);
}

// The two parts are rounded apart and then added. For mask 64 over 200 and 100, 191 * 200 / 255 =
// 149.8 gives 150 and 64 * 100 / 255 = 25.1 gives 25, together 175. Masks 0 and 255 must return
// one input unchanged.
INSTANTIATE_TEST_SUITE_P(Rounding, Blend,
                         testing::Values(BlendCase{128, 0, 255, 128}, BlendCase{128, 255, 0, 127},
                                         BlendCase{64, 200, 100, 175}, BlendCase{1, 10, 250, 11},
                                         BlendCase{254, 10, 250, 249}, BlendCase{0, 10, 250, 10},
                                         BlendCase{255, 10, 250, 250}),
                         [](const testing::TestParamInfo<BlendCase>& info) {
                             // All three inputs go into the name because mask 128 appears twice
                             // and test names must be unique.
                             return "mask" + std::to_string(info.param.mask) + "_unfiltered" +
                                    std::to_string(info.param.unfiltered) + "_filtered" +
                                    std::to_string(info.param.filtered);
                         });

// Each part is the nearest integer of its exact value, for every mask and byte.
TEST(Blend, EachPartIsTheNearestIntegerEverywhere) {
    for (uint32_t m = 0; m < 256; ++m) {
        for (uint32_t d = 0; d < 256; ++d) {
            // Computes n / 255 to the nearest integer without fractions, as (2n + 255) / 510. For
            // m = 64 and d = 200, n = 38200 and 76655 / 510 gives 150. A tie cannot occur, since
            // 255 is odd.
            const uint32_t kept = (2 * (255 - m) * d + 255) / 510;
            // Steps of 5 shorten the run and still reach both ends, as 255 = 51 * 5.
            for (uint32_t s = 0; s < 256; s += 5) {
                const uint32_t taken = (2 * m * s + 255) / 510;
                ASSERT_EQ(BlendThroughMask(uint8_t(d), uint8_t(s), uint8_t(m)), kept + taken)
                    << "m " << m << " d " << d << " s " << s;
            }
        }
    }
}

class MaskedRun : public testing::Test {
protected:
    // The behaviour holds this fixture's address and outlives it, so it is cleared after each
    // test.
    void TearDown() override { FakeBehaviour() = nullptr; }

    // One request for the whole 3 x 1 grey image with its mask; the module writes 250 everywhere
    // and keeps what it was shown of the mask.
    HostSession& Run(bool hostAppliesMask) {
        FakeBehaviour() = [this](int16_t selector, void* record, intptr_t*) -> int16_t {
            HostFilterRecord* r = AsFilter(record);
            if (selector != 4) {
                return 0;
            }
            r->sourceRect = r->destRect = r->maskRect = r->filterRect;
            r->sourceLastPlane = r->destLastPlane = 0;
            const int16_t answer = r->advanceStateProc();
            if (answer != 0) {
                return answer;
            }
            // The mask is copied during the call, while the pointer from advanceStateProc is
            // current. The image has one row, so no stride is needed here or for the destination
            // below.
            seenMask.assign(r->maskPixels, r->maskPixels + 3);
            for (int x = 0; x < 3; ++x) {
                r->destPixels[x] = 250;
            }
            r->sourceRect = r->destRect = r->maskRect = HostRect{};
            return 0;
        };
        session = std::make_unique<HostSession>(&FakeEntry);
        RunSetup setup;
        // The last argument fills the image: each unfiltered byte is 10.
        setup.source = Image8(3, 1, 1, 10);
        setup.imageMode = 1;
        setup.hasMask = true;
        setup.hostAppliesMask = hostAppliesMask;
        setup.mask = Image8(3, 1, 1);
        setup.mask->pixels = {0, 128, 255};
        session->Configure(setup);
        // EXPECT is used because ASSERT needs a function returning void. The reference returned
        // below lasts until the next Run or the end of the test.
        EXPECT_EQ(session->Continue(), 0);
        return *session;
    }

    std::unique_ptr<HostSession> session;
    std::vector<uint8_t> seenMask;
};

TEST_F(MaskedRun, TheHostBlendsTheOutputThroughTheMask) {
    const HostSession& run = Run(true);
    EXPECT_EQ(seenMask, (std::vector<uint8_t>{0, 128, 255}));
    // Mask 0 keeps 10 and mask 255 takes 250. At 128 the parts are 127 * 10 / 255, rounded to 5,
    // and 128 * 250 / 255, rounded to 125, so 130. Filtered stays the module's own output, before
    // any blending.
    EXPECT_EQ(run.Output().pixels, (std::vector<uint8_t>{10, BlendThroughMask(10, 250, 128), 250}));
    EXPECT_EQ(run.Filtered().pixels, (std::vector<uint8_t>{250, 250, 250}));
}

TEST_F(MaskedRun, WithoutTheHostApplyingItTheMaskIsOnlyDelivered) {
    const HostSession& run = Run(false);
    EXPECT_EQ(seenMask, (std::vector<uint8_t>{0, 128, 255}));
    EXPECT_EQ(run.Output().pixels, (std::vector<uint8_t>{250, 250, 250}));
}

} // namespace
} // namespace veltane::host
