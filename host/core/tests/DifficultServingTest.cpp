// The observers that make the session a difficult host: buffers laid out otherwise, requests
// over a size refused, a display call that fails, and the numbers the session gives the
// module's requests, which they and the tools count by.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/Vocabulary.h"
#include "host/core/CallRecorder.h"
#include "host/core/DeliveryShaping.h"
#include "host/core/DisplayFailure.h"
#include "host/core/HostResultCodes.h"
#include "host/core/HostSession.h"
#include "host/core/RequestSizeLimit.h"
#include "host/core/tests/FakeModule.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

// A row of colour is 5 * 3 = 15 bytes and a row of mask 5. The 70 bytes of the size limit test are
// worked out from these numbers, so they have to change together.
constexpr int32_t width = 5;
constexpr int32_t height = 4;
constexpr int32_t planes = 3;

// What the module saw of one delivery.
struct Seen {
    // The value advanceStateProc returned. The fields below are filled when it is 0; after a
    // refusal they keep their zeros and empty vectors.
    int16_t answer = 0;
    // Addresses are kept as integers, since the tests need their remainder by 64 and do not read
    // through them after the call.
    uintptr_t sourceAt = 0;
    uintptr_t destAt = 0;
    uintptr_t maskAt = 0;
    int32_t sourceStride = 0;
    int32_t destStride = 0;
    int32_t maskStride = 0;
    std::vector<uint8_t> source; // the rows' pixels read through the strides
    std::vector<uint8_t> mask;
};

// The scripted module adds one entry to views for each call with selector 4, refused or not, so a
// test attaches an observer, makes the call and then checks exactly what the module was given.
class DifficultServing : public testing::Test {
protected:
    void SetUp() override {
        PluginTestReset();
        RunSetup setup;
        setup.source = Image8(width, height, planes);
        for (size_t i = 0; i < setup.source.pixels.size(); ++i) {
            // The 60 bytes run 1, 4, 7 up to 178. They all differ, so a wrong row, column or plane
            // shows, and the module's plus one cannot wrap.
            setup.source.pixels[i] = uint8_t(3 * i + 1);
        }
        setup.mask = Image8(width, height, 1);
        for (size_t i = 0; i < setup.mask->pixels.size(); ++i) {
            setup.mask->pixels[i] = uint8_t(100 + i);
        }
        setup.hasMask = true;
        // The copies are taken before setup is moved into the session, because the tests compare
        // deliveries and output with them later.
        source = setup.source;
        maskImage = *setup.mask;
        session.Configure(std::move(setup));
        // Each continue call asks for rows 1 to 3 of everything, reads them through the
        // strides and writes each source byte plus one as the destination.
        FakeBehaviour() = [this](int16_t selector, void* record, intptr_t*) -> int16_t {
            // Other selectors succeed without asking for anything, so views grows by the continue
            // calls alone.
            if (selector != 4) {
                return 0;
            }
            HostFilterRecord* r = AsFilter(record);
            // The order is top, left, bottom, right, with bottom and right left out: {1, 0, 3, 5}
            // is rows 1 and 2, columns 0 to 4.
            r->sourceRect = r->destRect = r->maskRect = HostRect{1, 0, 3, width};
            r->sourceFirstPlane = r->destFirstPlane = 0;
            r->sourceLastPlane = r->destLastPlane = planes - 1;
            Seen seen;
            seen.answer = r->advanceStateProc();
            if (seen.answer == 0) {
                seen.sourceAt = reinterpret_cast<uintptr_t>(r->sourcePixels);
                seen.destAt = reinterpret_cast<uintptr_t>(r->destPixels);
                seen.maskAt = reinterpret_cast<uintptr_t>(r->maskPixels);
                seen.sourceStride = r->sourceRowStride;
                seen.destStride = r->destRowStride;
                seen.maskStride = r->maskRowStride;
                // k counts rows of the delivered buffer, not of the image: k = 0 is image row 1.
                // Stepping by the record's stride rather than by 15 bytes is what lets the same
                // module work under every padding.
                for (int32_t k = 0; k < 2; ++k) {
                    const uint8_t* from =
                        static_cast<const uint8_t*>(r->sourcePixels) + k * r->sourceRowStride;
                    uint8_t* to = static_cast<uint8_t*>(r->destPixels) + k * r->destRowStride;
                    const uint8_t* mask =
                        static_cast<const uint8_t*>(r->maskPixels) + k * r->maskRowStride;
                    for (int32_t j = 0; j < width * planes; ++j) {
                        seen.source.push_back(from[j]);
                        to[j] = uint8_t(from[j] + 1);
                    }
                    // A run may have no mask, as the second one in the numbering test, and then
                    // the mask bytes must not be read.
                    if (r->hasMask) {
                        seen.mask.insert(seen.mask.end(), mask, mask + width);
                    }
                }
            }
            views.push_back(seen);
            // Rectangles left set are delivered by the host after the call, which the numbering
            // test uses in Start. Emptying them leaves the request made above as the call's one
            // delivery.
            r->sourceRect = r->destRect = r->maskRect = HostRect{};
            return 0;
        };
    }
    void TearDown() override {
        // The behaviour lives in a function static and holds this fixture's address, so it has to
        // go before the fixture does.
        FakeBehaviour() = nullptr;
        PluginTestReset();
    }

    // Rows 1 and 2 of an image's bytes.
    static std::vector<uint8_t> MiddleRows(const Image8& image) {
        // Pixel(0, 3) is the start of row 3 and so one past the end of row 2. For the colour image
        // that is bytes 15 to 44, which relies on rows lying next to each other without padding.
        return std::vector<uint8_t>(image.Pixel(0, 1), image.Pixel(0, 3));
    }

    HostSession session{&FakeEntry};
    Image8 source;
    Image8 maskImage;
    std::vector<Seen> views;
};

struct ShapeRow {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    DeliveryShape shape;
};

class ShapedSession : public DifficultServing, public testing::WithParamInterface<ShapeRow> {};

TEST_P(ShapedSession, TheModuleGetsThePixelsInTheShapeAndItsOutputIsCommittedThroughIt) {
    const DeliveryShape& shape = GetParam().shape;
    DeliveryShaping shaping(shape);
    // Declared after the observer and so destroyed before it; the attachment never outlasts what
    // it points the session to.
    const ScopedObserver attached(session, shaping);
    ASSERT_EQ(session.Call(4), 0);
    ASSERT_EQ(views.size(), 1u);
    const Seen& seen = views[0];
    ASSERT_EQ(seen.answer, 0);
    // Padding is added once to each row whatever the row holds: with a padding of 11, colour rows
    // are 26 bytes apart and mask rows 16.
    EXPECT_EQ(seen.sourceStride, width * planes + shape.rowPadding);
    EXPECT_EQ(seen.destStride, width * planes + shape.rowPadding);
    EXPECT_EQ(seen.maskStride, width + shape.rowPadding);
    // This asks whether a misalignment was given, not whether it is nonzero. A value of 0 is
    // therefore checked too, and means an address on a 64-byte boundary.
    if (shape.misalignment) {
        for (const uintptr_t at : {seen.sourceAt, seen.destAt, seen.maskAt}) {
            EXPECT_EQ(at % 64, uintptr_t(*shape.misalignment));
        }
    }
    EXPECT_EQ(seen.source, MiddleRows(source));
    EXPECT_EQ(seen.mask, MiddleRows(maskImage));
    // The module wrote each source byte plus one through the shaped destination, so the session's
    // image must hold just that, with no padding bytes mixed in.
    std::vector<uint8_t> expected = MiddleRows(source);
    for (uint8_t& byte : expected) {
        ++byte;
    }
    EXPECT_EQ(MiddleRows(session.Filtered()), expected);
    // Row 0 lies outside the requested rectangle. Output committed from a wrong offset or stride
    // could spill into it.
    EXPECT_EQ(std::vector<uint8_t>(session.Filtered().Pixel(0, 0), session.Filtered().Pixel(0, 1)),
              std::vector<uint8_t>(source.Pixel(0, 0), source.Pixel(0, 1)))
        << "the row before stays as it was";
}

// Each shape is the row padding, then the distance past a 64-byte boundary. With {64, 13} colour
// rows are 15 + 64 = 79 bytes apart and each buffer starts at an address that leaves 13 when
// divided by 64.
INSTANTIATE_TEST_SUITE_P(Shapes, ShapedSession,
                         testing::Values(ShapeRow{"asTheHostServes", {0, std::nullopt}},
                                         ShapeRow{"paddedRows", {11, std::nullopt}},
                                         ShapeRow{"onABoundary", {0, 0}},
                                         ShapeRow{"paddedAndMisaligned", {64, 13}},
                                         ShapeRow{"longestPaddingLastPlace", {4096, 63}}),
                         [](const testing::TestParamInfo<ShapeRow>& info) {
                             return std::string(info.param.name);
                         });

// The request asks for 2 rows of 5 pixels of 3 planes, source and destination, and 2 rows of
// 5 mask bytes: 70 bytes.
TEST_F(DifficultServing, ARequestThatNeedsMoreThanTheLimitIsRefusedAsOutOfMemory) {
    // The limit itself is still allowed: 70 bytes pass at 70 and are refused at 69.
    const struct {
        int64_t limit;
        int16_t answer;
    } rows[] = {{70, 0}, {69, outOfMemoryError}, {1, outOfMemoryError}};
    for (const auto& row : rows) {
        // The rows share one session, so the entry of the row before has to go for the count below
        // to be 1.
        views.clear();
        RequestSizeLimit limit(row.limit);
        const ScopedObserver attached(session, limit);
        // The call succeeds even when the request is refused, because the scripted module notes
        // the refusal in views and returns 0 itself.
        ASSERT_EQ(session.Call(4), 0);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].answer, row.answer) << row.limit;
        EXPECT_EQ(limit.FirstRefused().has_value(), row.answer != 0) << row.limit;
        if (limit.FirstRefused()) {
            // The size reported is that of the whole request, not the excess over the limit. The
            // number is above 0 because the module made the request; the host's own carry 0.
            EXPECT_EQ(limit.FirstRefused()->bytes, 70);
            EXPECT_GT(limit.FirstRefused()->number, 0);
        }
    }
}

TEST_F(DifficultServing, TheModulesRequestsAreNumberedFromOneAndTheHostsOwnAreNot) {
    CallRecorder recorder;
    const ScopedObserver attached(session, recorder);
    // Start asks for the first row, which the host delivers after the call.
    FakeBehaviour() = [previous = FakeBehaviour()](int16_t selector, void* record,
                                                   intptr_t* slot) -> int16_t {
        // Selector 3 is the start call. Everything else goes to the fixture's behaviour, which was
        // copied into previous before the assignment replaced it; looking it up here instead would
        // make this function call itself without end.
        if (selector == 3) {
            HostFilterRecord* r = AsFilter(record);
            r->sourceRect = r->destRect = HostRect{0, 0, 1, width};
            r->sourceLastPlane = r->destLastPlane = planes - 1;
            return 0;
        }
        return previous(selector, record, slot);
    };
    ASSERT_EQ(session.Start(), 0);
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(session.Call(4), 0);
    }
    std::vector<int32_t> numbers;
    for (const RegionRequest& request : recorder.Deliveries()) {
        numbers.push_back(request.number);
    }
    // The 0 is the row the host delivered for Start; 1 to 3 are the requests of the three continue
    // calls. The host's delivery takes no number from the module's count.
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3}));

    // A new run counts from 1 again.
    RunSetup again;
    // No mask is set for this run, so the module skips the mask bytes.
    again.source = source;
    session.Configure(std::move(again));
    // The recorder stays attached across Configure, so the first run's deliveries are dropped
    // before the new one is counted.
    recorder.Clear();
    ASSERT_EQ(session.Call(4), 0);
    ASSERT_EQ(recorder.Deliveries().size(), 1u);
    EXPECT_EQ(recorder.Deliveries()[0].number, 1);
}

TEST_F(DifficultServing, TheArmedDisplayCallAnswersItsCodeOnce) {
    DisplayFailure failure;
    const ScopedObserver attached(session, failure);
    // The first argument picks the display call that fails, counted from 1, and the second is the
    // code it answers.
    failure.Arm(2, -1);
    std::vector<int16_t> answers;
    // This replaces the fixture's behaviour for every selector and makes no region requests, so
    // the display calls are all that happens.
    FakeBehaviour() = [&answers](int16_t, void* record, intptr_t*) -> int16_t {
        for (int call = 0; call < 3; ++call) {
            answers.push_back(AsFilter(record)->displayProc(nullptr, nullptr, 0, 0, nullptr));
        }
        return 0;
    };
    EXPECT_FALSE(failure.Fired());
    ASSERT_EQ(session.Call(4), 0);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, -1, 0}));
    EXPECT_TRUE(failure.Fired());
    // Arming with 0 picks no call, and it also takes back the fired state left by the earlier
    // failure.
    failure.Arm(0, -1);
    answers.clear();
    ASSERT_EQ(session.Call(4), 0);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, 0, 0})) << "switched off";
    EXPECT_FALSE(failure.Fired());
}

} // namespace
} // namespace veltane::host
