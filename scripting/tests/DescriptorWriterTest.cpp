/*
 * Runs WriteScriptParams against a fake host and inspects the writes the fake has recorded, in
 * order. The tests cover the source of the values, widening, code mapping, the error slot and a
 * run without a parameter block. The fake can be given a result for each write, which shows how
 * the slot changes from one write to the next.
 */
#include "scripting/DescriptorWriter.h"

#include <vector>

#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "scripting/tests/ScriptingFixture.h"

namespace {

class DescriptorWriting : public ScriptingFixture {
protected:
    uint8_t Write() { return WriteScriptParams(&globals, &host.params, &host.token, &error); }

    const std::vector<FakeWrite>& Writes() const { return host.descriptor.writes; }

    int16_t error = 0;
};

TEST_F(DescriptorWriting, FourEntriesInOrderFromTheBlock) {
    block = {2.5f, 30.0f, 15, 1};
    // The working values differ from the block in all four fields, so a writer that took its data
    // from them would fail.
    globals.radius = 9.0f; // the working values are not what gets recorded
    globals.threshold = 9.0f;
    globals.quality = 40;
    globals.mode = 2;
    // Starts at something other than 0, so the check below proves that the writer sets it.
    host.params.recordInfo = 3;

    EXPECT_TRUE(Write());

    EXPECT_EQ(host.params.recordInfo, 0);
    ASSERT_EQ(Writes().size(), 4u);
    EXPECT_EQ(Writes()[0].key, radiusKey);
    EXPECT_FALSE(Writes()[0].isEnum);
    EXPECT_EQ(Writes()[0].value, 2.5);
    EXPECT_EQ(Writes()[1].key, thresholdKey);
    EXPECT_FALSE(Writes()[1].isEnum);
    EXPECT_EQ(Writes()[1].value, 30.0);
    EXPECT_EQ(Writes()[2].key, qualityKey);
    EXPECT_TRUE(Writes()[2].isEnum);
    // An enumeration is typed by its own key, so key and type are equal here.
    EXPECT_EQ(Writes()[2].type, qualityKey);
    EXPECT_EQ(Writes()[2].code, FourCharCode("VQMd"));
    EXPECT_EQ(Writes()[3].key, modeKey);
    EXPECT_TRUE(Writes()[3].isEnum);
    EXPECT_EQ(Writes()[3].type, modeKey);
    EXPECT_EQ(Writes()[3].code, FourCharCode("VMEg"));
}

// The float nearest to 0.1 is slightly larger, and widening keeps that exact value. A writer that
// rounded back to 0.1 would fail, so the expected numbers are spelled out in full.
TEST_F(DescriptorWriting, FloatsAreWidenedExactly) {
    block = {0.1f, 33.3f, 5, 0};
    EXPECT_TRUE(Write());
    ASSERT_EQ(Writes().size(), 4u);
    EXPECT_EQ(Writes()[0].value, 0.100000001490116119384765625);
    EXPECT_EQ(Writes()[1].value, 33.2999992370605468750);
}

struct CodesCase {
    const char* name;
    int16_t quality;
    int16_t mode;
    uint32_t qualityCode;
    uint32_t modeCode;
};

class WrittenCodes : public DescriptorWriting, public testing::WithParamInterface<CodesCase> {};

TEST_P(WrittenCodes, FollowTheBlock) {
    block = {3.0f, 25.0f, GetParam().quality, GetParam().mode};
    EXPECT_TRUE(Write());
    ASSERT_EQ(Writes().size(), 4u);
    EXPECT_EQ(Writes()[2].code, GetParam().qualityCode);
    EXPECT_EQ(Writes()[3].code, GetParam().modeCode);
}

// Values that match no entry are written as Low or Normal. 7 is not taken to the nearest quality,
// and -40 is not treated as 40.
INSTANTIATE_TEST_SUITE_P(
    Values, WrittenCodes,
    testing::Values(CodesCase{"LowNormal", 5, 0, FourCharCode("VQLw"), FourCharCode("VMNr")},
                    CodesCase{"HighOverlayEdge", 40, 2, FourCharCode("VQHg"), FourCharCode("VMOv")},
                    CodesCase{"UnknownValuesAreLowNormal", 7, 5, FourCharCode("VQLw"),
                              FourCharCode("VMNr")},
                    CodesCase{"NegativeValuesAreLowNormal", -40, -1, FourCharCode("VQLw"),
                              FourCharCode("VMNr")}),
    [](const testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

// The results are answered in the order of the writes, and an empty list means that all succeed.
// The slot is what must remain at the end.
struct SlotCase {
    const char* name;
    std::vector<int16_t> writeResults;
    int16_t slot;
};

class ErrorSlot : public DescriptorWriting, public testing::WithParamInterface<SlotCase> {};

TEST_P(ErrorSlot, HoldsTheLastWritesResult) {
    block = {3.0f, 25.0f, 5, 0};
    host.descriptor.writeResults = GetParam().writeResults;
    // The return value follows the final slot alone, so an earlier failure does not show in it.
    EXPECT_EQ(Write() != 0, GetParam().slot == 0);
    EXPECT_EQ(error, GetParam().slot);
    EXPECT_EQ(Writes().size(), 4u) << "every entry is written whatever an earlier one answered";
}

// In the middle case the slot goes 0, -7, -8, 0 and the call reports success; in the last it goes
// from -1 to -4 and stays there.
INSTANTIATE_TEST_SUITE_P(Results, ErrorSlot,
                         testing::Values(SlotCase{"AllWritten", {}, 0},
                                         SlotCase{"FirstFailedThenWritten", {-1, 0, 0, 0}, 0},
                                         SlotCase{"MiddleFailedThenWritten", {0, -7, -8, 0}, 0},
                                         SlotCase{"LastFailed", {0, 0, 0, -25}, -25},
                                         SlotCase{"AllFailed", {-1, -2, -3, -4}, -4}),
                         [](const testing::TestParamInfo<SlotCase>& info) {
                             return std::string(info.param.name);
                         });

// With no block the call is still a success and recordInfo is still reset; only the entries are
// left out.
TEST_F(DescriptorWriting, WithoutABlockNothingIsRecorded) {
    record.parameters = nullptr;
    host.params.recordInfo = 2;
    EXPECT_TRUE(Write());
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(host.params.recordInfo, 0);
}

} // namespace
