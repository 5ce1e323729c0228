/*
 * Runs ReadScriptParams against a fake host descriptor and checks what reaches the parameter block
 * and the working values. Read loads a list of entries into the fake and calls the reader
 * directly; the fake counts key, double and enumeration reads, so the tests can also prove what
 * was left unread. FillRecords gives the two records different values, which shows when one is
 * changed without the other. Parameterized suites cover the dialog flag, the ranges and the codes,
 * and single tests cover order, repeats, errors and absent parts.
 */
#include "scripting/DescriptorReader.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "scripting/tests/ScriptingFixture.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

class DescriptorReading : public ScriptingFixture {
protected:
    // The reader is called without the fake's open procedure, so the position in the entries is
    // not rewound. A test that reads twice has to reset it.
    uint8_t Read(std::vector<FakeEntry> entries) {
        host.descriptor.entries = std::move(entries);
        return ReadScriptParams(&globals, &host.params, &host.token, &error);
    }

    // Serves as the host's error slot; at 0 the reader goes through all keys.
    int16_t error = 0;
};

struct PlayInfoCase {
    const char* name;
    int16_t playInfo;
    bool inDialog;
};

class PlayInfo : public DescriptorReading, public testing::WithParamInterface<PlayInfoCase> {};

TEST_P(PlayInfo, DecidesTheDialog) {
    host.params.playInfo = GetParam().playInfo;
    // The flag starts at the opposite of the expected value, so a reader that never sets it fails.
    globals.inDialog = !GetParam().inDialog;
    EXPECT_TRUE(Read({}));
    EXPECT_EQ(globals.inDialog, GetParam().inDialog);
}

// Only exactly 1 asks for the dialog. 257 is 0x0101, whose low byte is 1, so it catches a
// comparison of one byte instead of the full 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Values, PlayInfo,
    testing::Values(PlayInfoCase{"ZeroReplaysWithout", 0, false},
                    PlayInfoCase{"OneShowsIt", 1, true},
                    PlayInfoCase{"TwoReplaysWithout", 2, false},
                    PlayInfoCase{"NegativeReplaysWithout", -1, false},
                    PlayInfoCase{"OneInTheHighByteReplaysWithout", 257, false}),
    [](const testing::TestParamInfo<PlayInfoCase>& info) { return std::string(info.param.name); });

struct RangeEntryCase {
    const char* name;
    uint32_t key;
    double recorded;
    float stored;
};

// The key of the case picks the fields, so one test body serves both Radius and Threshold.
class RangeEntry : public DescriptorReading, public testing::WithParamInterface<RangeEntryCase> {
protected:
    float& BlockField() { return GetParam().key == radiusKey ? block.radius : block.threshold; }
    float& WorkingField() {
        return GetParam().key == radiusKey ? globals.radius : globals.threshold;
    }
    float& OtherBlockField() {
        return GetParam().key == radiusKey ? block.threshold : block.radius;
    }
};

TEST_P(RangeEntry, IsStoredClampedInBothRecords) {
    FillRecords();
    // Kept for comparison, to catch a value that lands in the other parameter's field.
    const float other = OtherBlockField();
    EXPECT_TRUE(Read({{GetParam().key, GetParam().recorded, 0}}));
    EXPECT_EQ(BlockField(), GetParam().stored);
    EXPECT_EQ(WorkingField(), GetParam().stored);
    EXPECT_EQ(OtherBlockField(), other);
    // One double read and no enumeration read show that the key decided which procedure was
    // called.
    EXPECT_EQ(host.descriptor.doubleReads, 1);
    EXPECT_EQ(host.descriptor.enumReads, 0);
}

// Values outside 0.1 to 100.0 move to the nearer end: 0.05 becomes 0.1 and 250 becomes 100, and
// the infinities do the same. Values within, such as 7.3, are only narrowed to float.
INSTANTIATE_TEST_SUITE_P(
    Values, RangeEntry,
    testing::Values(RangeEntryCase{"RadiusBelowTheLowest", radiusKey, 0.05, 0.1f},
                    RangeEntryCase{"RadiusHighest", radiusKey, 100.0, 100.0f},
                    RangeEntryCase{"RadiusAboveTheHighest", radiusKey, 250.0, 100.0f},
                    RangeEntryCase{"RadiusLowest", radiusKey, 0.1, 0.1f},
                    RangeEntryCase{"RadiusWithin", radiusKey, 7.3, 7.3f},
                    RangeEntryCase{"RadiusInfinite", radiusKey, infinity, 100.0f},
                    RangeEntryCase{"RadiusMinusInfinite", radiusKey, -infinity, 0.1f},
                    RangeEntryCase{"ThresholdBelowTheLowest", thresholdKey, 0.05, 0.1f},
                    RangeEntryCase{"ThresholdHighest", thresholdKey, 100.0, 100.0f},
                    RangeEntryCase{"ThresholdAboveTheHighest", thresholdKey, 250.0, 100.0f},
                    RangeEntryCase{"ThresholdWithin", thresholdKey, 33.3, 33.3f},
                    RangeEntryCase{"ThresholdInfinite", thresholdKey, infinity, 100.0f},
                    RangeEntryCase{"ThresholdMinusInfinite", thresholdKey, -infinity, 0.1f}),
    [](const testing::TestParamInfo<RangeEntryCase>& info) {
        return std::string(info.param.name);
    });

// Clamping can't place NaN, as it compares false with both limits, so it is turned away
// beforehand. The negated one shows that its sign makes no difference.
TEST_F(DescriptorReading, NotANumberKeepsTheCurrentValues) {
    FillRecords();
    EXPECT_TRUE(Read({{radiusKey, notANumber, 0}, {thresholdKey, -notANumber, 0}}));
    EXPECT_EQ(block.radius, 11.5f);
    EXPECT_EQ(block.threshold, 42.25f);
    EXPECT_EQ(globals.radius, 12.5f);
    EXPECT_EQ(globals.threshold, 43.25f);
}

TEST_F(DescriptorReading, AValueTheHostLeavesUnwrittenChangesNothing) {
    FillRecords();
    FakeEntry radius{radiusKey, 0.0, 0};
    // The fake still counts the read but leaves the reader's variable alone, so the preset NaN
    // remains. Had the entry's 0.0 been delivered, the radius would have become 0.1.
    radius.valueWritten = false;
    EXPECT_TRUE(Read({radius, {thresholdKey, 9.0, 0}}));
    EXPECT_EQ(block.radius, 11.5f);
    EXPECT_EQ(globals.radius, 12.5f);
    // The key after the unwritten one is still read and stored.
    EXPECT_EQ(block.threshold, 9.0f);
}

struct EnumEntryCase {
    const char* name;
    uint32_t key;
    uint32_t code;
    int16_t stored;
};

class EnumEntry : public DescriptorReading, public testing::WithParamInterface<EnumEntryCase> {};

TEST_P(EnumEntry, IsMappedIntoBothRecords) {
    // 99 and 98 are results of no mapping, so a field that was not written can't be mistaken for a
    // mapped one. The two numbers also tell the records apart.
    block = {1.0f, 2.0f, 99, 99};
    globals.quality = 98;
    globals.mode = 98;
    EXPECT_TRUE(Read({{GetParam().key, 0.0, GetParam().code}}));
    const bool quality = GetParam().key == qualityKey;
    EXPECT_EQ(quality ? block.quality : block.mode, GetParam().stored);
    EXPECT_EQ(quality ? globals.quality : globals.mode, GetParam().stored);
    EXPECT_EQ(quality ? block.mode : block.quality, 99) << "the other enumeration is untouched";
    EXPECT_EQ(host.descriptor.enumReads, 1);
    EXPECT_EQ(host.descriptor.doubleReads, 0);
}

// Low, Medium and High are 5, 15 and 40; Normal, Edge Only and Overlay Edge are 0, 1 and 2. A code
// that doesn't belong to the enumeration gives its first value, even when it is valid for the
// other one.
INSTANTIATE_TEST_SUITE_P(
    Codes, EnumEntry,
    testing::Values(EnumEntryCase{"QualityLow", qualityKey, FourCharCode("VQLw"), 5},
                    EnumEntryCase{"QualityMedium", qualityKey, FourCharCode("VQMd"), 15},
                    EnumEntryCase{"QualityHigh", qualityKey, FourCharCode("VQHg"), 40},
                    EnumEntryCase{"QualityUnknownIsLow", qualityKey, FourCharCode("VQZz"), 5},
                    EnumEntryCase{"QualityZeroIsLow", qualityKey, 0, 5},
                    EnumEntryCase{"ModeNormal", modeKey, FourCharCode("VMNr"), 0},
                    EnumEntryCase{"ModeEdgeOnly", modeKey, FourCharCode("VMEg"), 1},
                    EnumEntryCase{"ModeOverlayEdge", modeKey, FourCharCode("VMOv"), 2},
                    EnumEntryCase{"ModeWithAQualityCodeIsNormal", modeKey, FourCharCode("VQHg"), 0},
                    EnumEntryCase{"ModeZeroIsNormal", modeKey, 0, 0}),
    [](const testing::TestParamInfo<EnumEntryCase>& info) { return std::string(info.param.name); });

TEST_F(DescriptorReading, OnlyTheModeChangesOnlyTheMode) {
    FillRecords();
    // Starts away from 2, so the value expected below can only come from the descriptor.
    globals.mode = 0;
    EXPECT_TRUE(Read({{modeKey, 0.0, FourCharCode("VMOv")}}));
    EXPECT_EQ(block.mode, 2);
    EXPECT_EQ(globals.mode, 2);
    EXPECT_EQ(block.radius, 11.5f);
    EXPECT_EQ(block.threshold, 42.25f);
    EXPECT_EQ(block.quality, 15);
    EXPECT_EQ(globals.radius, 12.5f);
    EXPECT_EQ(globals.threshold, 43.25f);
    EXPECT_EQ(globals.quality, 40);
}

// The entries come as mode, threshold, quality, radius, unlike the order the writer uses; the
// reader goes by key and not by position.
TEST_F(DescriptorReading, AllFourKeysInAnyOrder) {
    FillRecords();
    EXPECT_TRUE(Read({{modeKey, 0.0, FourCharCode("VMEg")},
                      {thresholdKey, 60.5, 0},
                      {qualityKey, 0.0, FourCharCode("VQHg")},
                      {radiusKey, 2.5, 0}}));
    const ParamBlock expected{2.5f, 60.5f, 40, 1};
    EXPECT_EQ(block.radius, expected.radius);
    EXPECT_EQ(block.threshold, expected.threshold);
    EXPECT_EQ(block.quality, expected.quality);
    EXPECT_EQ(block.mode, expected.mode);
    EXPECT_EQ(globals.radius, expected.radius);
    EXPECT_EQ(globals.threshold, expected.threshold);
    EXPECT_EQ(globals.quality, expected.quality);
    EXPECT_EQ(globals.mode, expected.mode);
}

// Keys must match in all four characters, including case: 'rds ' is not 'Rds ' and 'VlQY' is not
// 'VlQy'. Of the four entries only the radius is read, though the unknown ones carry values that
// would show if stored.
TEST_F(DescriptorReading, UnknownKeysAreSkippedUnread) {
    FillRecords();
    EXPECT_TRUE(Read({{FourCharCode("Xtra"), 5.0, FourCharCode("VMEg")},
                      {FourCharCode("rds "), 6.0, 0},
                      {radiusKey, 7.5, 0},
                      {FourCharCode("VlQY"), 0.0, FourCharCode("VQHg")}}));
    EXPECT_EQ(host.descriptor.doubleReads, 1);
    EXPECT_EQ(host.descriptor.enumReads, 0);
    // Four entries give four successful key reads, and a fifth call reports the end.
    EXPECT_EQ(host.descriptor.keyReads, 5) << "every entry, then the end";
    EXPECT_EQ(block.radius, 7.5f);
    EXPECT_EQ(block.quality, 15);
    EXPECT_EQ(block.mode, 1);
}

// Each occurrence is stored as it comes, so 8.0 replaces 5.0.
TEST_F(DescriptorReading, ARepeatedKeyEndsWithItsLastValue) {
    FillRecords();
    EXPECT_TRUE(Read({{radiusKey, 5.0, 0}, {radiusKey, 8.0, 0}}));
    EXPECT_EQ(block.radius, 8.0f);
    EXPECT_EQ(globals.radius, 8.0f);
}

// The block can be absent in two ways: no handle at all, or a handle whose pointer is null. Either
// way the working values must change and the fixture's own block must not.
TEST_F(DescriptorReading, WithoutABlockOnlyTheWorkingValuesChange) {
    for (const bool emptyHandle : {false, true}) {
        FillRecords();
        char* noBlock = nullptr;
        record.parameters = emptyHandle ? &noBlock : nullptr;
        EXPECT_TRUE(Read({{radiusKey, 5.0, 0}, {modeKey, 0.0, FourCharCode("VMNr")}}));
        EXPECT_EQ(globals.radius, 5.0f);
        EXPECT_EQ(globals.mode, 0);
        EXPECT_EQ(block.radius, 11.5f);
        EXPECT_EQ(block.mode, 1);
        // The first pass leaves the position at 2, behind both entries; without the reset the
        // second pass would find no keys and the radius check would fail.
        host.descriptor.nextEntry = 0;
    }
}

// The reader fetches one key before it looks at the slot, hence one key read and no value read.
// The old error stays in place and makes the result zero.
TEST_F(DescriptorReading, AnErrorAlreadyInTheSlotStopsAfterTheFirstKey) {
    FillRecords();
    error = -1700;
    EXPECT_FALSE(Read({{radiusKey, 5.0, 0}, {thresholdKey, 6.0, 0}}));
    EXPECT_EQ(host.descriptor.keyReads, 1);
    EXPECT_EQ(host.descriptor.doubleReads, 0);
    EXPECT_EQ(block.radius, 11.5f);
    EXPECT_EQ(error, -1700);
}

// The entry list is filled but can't be reached; the dialog flag is still taken and the call still
// succeeds.
TEST_F(DescriptorReading, WithoutReaderProceduresOnlyPlayInfoCounts) {
    FillRecords();
    host.params.playInfo = 1;
    host.params.readProcs = nullptr;
    EXPECT_TRUE(Read({{radiusKey, 5.0, 0}}));
    EXPECT_TRUE(globals.inDialog);
    EXPECT_EQ(block.radius, 11.5f);
}

} // namespace
