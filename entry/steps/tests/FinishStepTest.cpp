/*
 * Checks how FinishStep writes the parameter block into the host's descriptor and which error it
 * hands back. The fixture gives the record a block and a fake descriptor host; the fake keeps the
 * writes and can be told what the writes and the close return.
 */
#include <gtest/gtest.h>

#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/tests/StepFixture.h"
#include "scripting/tests/FakeDescriptorProcs.h"

namespace {

class FinishStepRun : public StepFixture {
protected:
    FinishStepRun() {
        GiveBlock({4.0f, 30.0f, 40, 2});
        record.descriptorParams = &descriptors.params;
        descriptors.params.descriptor = nullptr;
    }

    FakeDescriptorHost descriptors;
};

TEST_F(FinishStepRun, RecordsTheBlockIntoANewDescriptor) {
    // Differs from the block's 4.0, so the first write shows that the stored value is recorded and
    // not the working one.
    globals.radius = 99.0f;
    FinishStep(&globals);
    EXPECT_EQ(globals.result, noError);
    EXPECT_EQ(descriptors.params.descriptor, &descriptors.descriptor);
    const auto& writes = descriptors.descriptor.writes;
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].key, FourCharCode("Rds "));
    EXPECT_EQ(writes[0].value, 4.0);
    EXPECT_EQ(writes[1].value, 30.0);
    EXPECT_EQ(writes[2].code, FourCharCode("VQHg"));
    EXPECT_EQ(writes[3].code, FourCharCode("VMOv"));
    EXPECT_EQ(descriptors.descriptor.closes, 1);
}

struct FinishResultCase {
    const char* name;
    std::vector<int16_t> writeResults;
    int16_t closeResult;
    int16_t result;
};

class FinishResult : public FinishStepRun, public testing::WithParamInterface<FinishResultCase> {};

TEST_P(FinishResult, ComesFromTheLastWriteOrTheClose) {
    descriptors.descriptor.writeResults = GetParam().writeResults;
    descriptors.descriptor.closeResult = GetParam().closeResult;
    FinishStep(&globals);
    EXPECT_EQ(globals.result, GetParam().result);
}

// An error of -25 from the first write is dropped and the result is 0, because the last write and
// the close decide. When both of those fail, the last write's -25 wins over the close's -3.
INSTANTIATE_TEST_SUITE_P(
    Results, FinishResult,
    testing::Values(FinishResultCase{"LastWriteFails", {0, 0, 0, -25}, 0, -25},
                    FinishResultCase{"EarlierWriteFails", {-25, 0, 0, 0}, 0, 0},
                    FinishResultCase{"CloseFails", {}, -3, -3},
                    FinishResultCase{"LastWriteBeforeClose", {0, 0, 0, -25}, -3, -25}),
    [](const testing::TestParamInfo<FinishResultCase>& info) { return info.param.name; });

TEST_F(FinishStepRun, AHostThatDoesNotRecordGetsNothing) {
    record.descriptorParams = nullptr;
    FinishStep(&globals);
    EXPECT_EQ(globals.result, noError);
    EXPECT_TRUE(descriptors.descriptor.writes.empty());
}

} // namespace
