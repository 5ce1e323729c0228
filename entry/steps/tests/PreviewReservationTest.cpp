/*
 * Checks how ReservePreviewMemory raises the buffer budget for the preview and when it switches
 * the preview off. Each case fills the host record with an image, a memory limit and the budget
 * set so far, makes one call, then compares the new budget with the flags in the global preview
 * state. Further tests separate the two reasons for a preview being off: too little memory, which
 * also sets the memory flag, and a missing host callback, which does not. The raised budget is
 * kept even when the preview goes off.
 */
#include "entry/steps/PreviewReservation.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "entry/steps/tests/StepFixture.h"
#include "state/PreviewState.h"

namespace {

// Used for the case where 32767 * 80,000 = 2,621,360,000 bytes for the planes alone already
// exceeds this value.
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

// The defaults describe a three-plane image in mode 3 without a layer. The braced cases below fill
// the fields by position, so their order must not change.
struct ImageSetup {
    int16_t imageMode = 3;
    int16_t planeCount = 3;
    int16_t layerPlaneCount = 0;
    int16_t transparencyPlaneCount = 0;
    int16_t layerMaskCount = 0;
    int16_t invertedLayerMaskCount = 0;
    bool selectionFloating = false;
};

struct ReservationCase {
    const char* name;
    ImageSetup image;
    int32_t memoryLimit;
    // Given as input because the call adds to it; the function under test does not work out the
    // quarter itself.
    int32_t budgetBefore; // what Prepare set: memoryLimit / 4
    // The value after the last attempt, whether it fitted or not. When a layer needs the halved
    // attempt, this holds the halved sum: 75,000 + 250,000 = 325,000 even though the preview still
    // goes off.
    int32_t budgetAfter;
    bool previewEnabled;
    // True just where the memory limit is what switched the preview off.
    bool previewMemoryShort;
    int16_t previewPlanes;
};

constexpr ImageSetup rgb{};
// One transparency and one mask plane add 160,000 to the 340,000 for three preview planes, which
// makes the 500,000 used in the layer cases.
constexpr ImageSetup rgbLayer{3, 3, 3, 1, 1, 0, false};

class Reservation : public StepFixture, public testing::WithParamInterface<ReservationCase> {};

// The fixture's constructor has put both callbacks in place and enabled the preview, so memory
// alone decides these cases. A sum equal to 0.9 of the limit still fits: 360,000 passes with a
// limit of 400,000, while 359,995 fails with 399,980, whose share is 359,982.
TEST_P(Reservation, RaisesTheBudgetOrSwitchesThePreviewOff) {
    const ReservationCase& c = GetParam();
    record.imageMode = c.image.imageMode;
    record.planeCount = c.image.planeCount;
    record.layerPlaneCount = c.image.layerPlaneCount;
    record.transparencyPlaneCount = c.image.transparencyPlaneCount;
    record.layerMaskCount = c.image.layerMaskCount;
    record.invertedLayerMaskCount = c.image.invertedLayerMaskCount;
    record.selectionFloating = c.image.selectionFloating;
    record.memoryLimit = c.memoryLimit;
    record.bufferBudget = c.budgetBefore;

    ReservePreviewMemory(&globals);

    EXPECT_EQ(record.bufferBudget, c.budgetAfter);
    EXPECT_EQ(previewState.previewEnabled, c.previewEnabled);
    EXPECT_EQ(previewState.previewMemoryShort, c.previewMemoryShort);
    EXPECT_EQ(previewState.previewPlanes, c.previewPlanes);
}

// Extra bytes: 80,000 per preview plane plus 100,000, and for a layer 80,000 per transparency,
// mask and inverted mask plane; the budget may take up to 0.9 of the memory limit.
INSTANTIATE_TEST_SUITE_P(
    Budgets, Reservation,
    testing::Values(
        // 87,500 + 340,000 = 427,500 > 315,000.
        ReservationCase{"ThreePlanesShort", rgb, 350000, 87500, 427500, false, true, 3},
        // 250,000 + 340,000 = 590,000 <= 900,000.
        ReservationCase{"ThreePlanesFit", rgb, 1000000, 250000, 590000, true, false, 3},
        // Layer: extra 500,000; 750,000 <= 900,000.
        ReservationCase{"LayerFits", rgbLayer, 1000000, 250000, 750000, true, false, 3},
        // 675,000 > 630,000; less half the extra: 425,000 <= 630,000.
        ReservationCase{"LayerFitsWithHalf", rgbLayer, 700000, 175000, 425000, true, false, 3},
        // 575,000 > 270,000; 325,000 still > 270,000.
        ReservationCase{"LayerShortEvenWithHalf", rgbLayer, 300000, 75000, 325000, false, true, 3},
        // Without a layer there is no halved attempt: 465,000 > 450,000.
        ReservationCase{"NoSecondChanceWithoutLayer", rgb, 500000, 125000, 465000, false, true, 3},
        // Two planes: 100,000 + 260,000 = 360,000, exactly 0.9 of 400,000: not above it.
        ReservationCase{"ExactlyTheShareFits",
                        {8, 2, 0, 0, 0, 0, false},
                        400000,
                        100000,
                        360000,
                        true,
                        false,
                        2},
        ReservationCase{
            "JustAboveTheShare", {8, 2, 0, 0, 0, 0, false}, 399980, 99995, 359995, false, true, 2},
        // The layer planes count only for a layer that is not floating and has colour planes.
        ReservationCase{
            "FloatingSelection", {3, 3, 3, 1, 1, 0, true}, 700000, 175000, 515000, true, false, 3},
        ReservationCase{"NoLayerColourPlanes",
                        {3, 3, 0, 1, 1, 0, false},
                        700000,
                        175000,
                        515000,
                        true,
                        false,
                        3},
        ReservationCase{"LayerWithoutExtraPlanes",
                        {3, 3, 3, 0, 0, 0, false},
                        700000,
                        175000,
                        515000,
                        true,
                        false,
                        3},
        ReservationCase{"InvertedMasksOnly",
                        {3, 3, 3, 0, 0, 2, false},
                        1000000,
                        250000,
                        750000,
                        true,
                        false,
                        3},
        ReservationCase{
            "AllLayerPlanes", {3, 3, 3, 1, 2, 1, false}, 2000000, 500000, 1160000, true, false, 3},
        ReservationCase{"Grey", {1, 1, 0, 0, 0, 0, false}, 1000000, 250000, 430000, true, false, 1},
        ReservationCase{"Cmyk", {4, 1, 0, 0, 0, 0, false}, 1000000, 250000, 670000, true, false, 4},
        ReservationCase{"OtherModeLayerPlanes",
                        {7, 5, 3, 0, 0, 0, false},
                        1000000,
                        250000,
                        590000,
                        true,
                        false,
                        3},
        ReservationCase{"NegativeLimit", rgb, -7, -1, 339999, false, true, 3},
        // 32767 planes reserve more than 32 bits hold: the budget stays at the largest value
        // instead of wrapping to a small one.
        ReservationCase{"PlanesBeyond32Bits",
                        {8, 32767, 0, 0, 0, 0, false},
                        int32Max,
                        int32Max / 4,
                        int32Max,
                        false,
                        true,
                        32767}),
    [](const testing::TestParamInfo<ReservationCase>& info) { return info.param.name; });

struct CallbackCase {
    const char* name;
    bool display;
    bool advanceState;
};

// Covers each way of lacking at least one of the two callbacks; the reservation cases above have
// both.
class MissingCallback : public StepFixture, public testing::WithParamInterface<CallbackCase> {};

TEST_P(MissingCallback, SwitchesThePreviewOffWithoutTheMemoryText) {
    // Overrides the callbacks that the fixture's constructor installed.
    record.displayProc = GetParam().display ? IdleDisplay : nullptr;
    record.advanceStateProc = GetParam().advanceState ? IdleAdvanceState : nullptr;
    record.imageMode = 3;
    record.planeCount = 3;
    // Plenty for three planes, 590,000 against a share of 900,000, so a preview that goes off here
    // can owe it only to the callbacks.
    record.memoryLimit = 1000000;
    record.bufferBudget = 250000;

    ReservePreviewMemory(&globals);

    EXPECT_FALSE(previewState.previewEnabled);
    EXPECT_FALSE(previewState.previewMemoryShort);
    EXPECT_EQ(record.bufferBudget, 590000) << "the memory is reserved all the same";
}

INSTANTIATE_TEST_SUITE_P(Callbacks, MissingCallback,
                         testing::Values(CallbackCase{"NoDisplay", false, true},
                                         CallbackCase{"NoAdvanceState", true, false},
                                         CallbackCase{"Neither", false, false}),
                         [](const testing::TestParamInfo<CallbackCase>& info) {
                             return std::string(info.param.name);
                         });

// The call may switch the preview off but must not switch it back on, or an earlier decision to
// disable it would be lost. The memory fits easily here: 25,340,000 against 90,000,000.
TEST_F(StepFixture, AClearedPreviewStaysOffWhenMemoryIsPlenty) {
    previewState.previewEnabled = false;
    record.imageMode = 3;
    record.planeCount = 3;
    record.memoryLimit = 100000000;
    record.bufferBudget = 25000000;
    ReservePreviewMemory(&globals);
    EXPECT_FALSE(previewState.previewEnabled);
    // The preview was off before the call and memory suffices, so no shortage may be reported.
    EXPECT_FALSE(previewState.previewMemoryShort);
}

} // namespace
