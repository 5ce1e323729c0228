// The host's descriptor tables, driven through the utility library as a module would.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contract/EntryPoint.h"
#include "contract/UtilityLibrary.h"
#include "host/core/HostResultCodes.h"
#include "host/core/HostSession.h"
#include "host/core/PropertyList.h"
#include "host/core/tests/FakeModule.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

constexpr uint32_t unknownKey = FourCharCode("Zzzz");

// What the reader callback saw, entry by entry.
struct ReadLog {
    // A starting value the tests do not set as play info, so finding it afterwards shows that the
    // reader callback never ran.
    int16_t playInfo = -99;
    std::vector<std::string> entries;
};
// The callbacks are plain functions and cannot capture the fixture, so they reach its log through
// this pointer.
ReadLog* readLog = nullptr;

// Reads every entry with the procedure of its type, the way a module reads its keys; integers
// are read as doubles, to see the host's type check.
uint8_t HOST_CALL LoggingReader(void*, HostDescriptorParams* params, HostDescriptorToken* token,
                                int16_t* error) {
    readLog->playInfo = params->playInfo;
    HostReadDescriptorProcs* procs = params->readProcs;
    uint32_t key = 0;
    uint32_t type = 0;
    while (procs->readNextKey(*token, &key, &type, nullptr) != 0) {
        std::string line = FourCharText(key) + " " + FourCharText(type) + " ";
        if (type == typeEnumerated) {
            uint32_t code = 0;
            const int16_t answer = procs->readEnum(*token, &code);
            line += std::to_string(answer) + " " + FourCharText(code);
        } else {
            // Preset so that a refused read, which must leave the value alone, shows up as -10 in
            // the log.
            double value = -1;
            const int16_t answer = procs->readDouble(*token, &value);
            line += std::to_string(answer) + " " + std::to_string(int(value * 10));
        }
        readLog->entries.push_back(line);
    }
    *error = 0;
    // Wrong-type answers are only logged. The error is reported as 0, so any other result of the
    // step comes from outside this callback.
    return 1;
}

// Each write overwrites the error of the one before, so only the fourth decides the result. An
// earlier failure loses its entry but goes unreported, which the FailedWrites cases depend on.
uint8_t HOST_CALL FourWrites(void*, HostDescriptorParams* params, HostDescriptorToken* token,
                             int16_t* error) {
    params->recordInfo = 0;
    HostWriteDescriptorProcs* procs = params->writeProcs;
    const double radius = 2.5;
    *error = procs->writeDouble(*token, radiusKey, &radius);
    *error = procs->writeEnum(*token, qualityKey, qualityKey, FourCharCode("VQHg"));
    *error = procs->writeDouble(*token, unknownKey, &radius);
    *error = procs->writeEnum(*token, modeKey, modeEnumType, modeNormalCode);
    return *error == 0;
}

// Records a radius that is not a number, and reads the radius back.
uint8_t HOST_CALL WritesNotANumber(void*, HostDescriptorParams* params, HostDescriptorToken* token,
                                   int16_t* error) {
    const double value = std::nan("");
    *error = params->writeProcs->writeDouble(*token, radiusKey, &value);
    return *error == 0;
}

// Where ReadsTheRadius leaves its value for the test to inspect.
double readBack = 0.0;

uint8_t HOST_CALL ReadsTheRadius(void*, HostDescriptorParams* params, HostDescriptorToken* token,
                                 int16_t* error) {
    uint32_t key = 0;
    while (params->readProcs->readNextKey(*token, &key, nullptr, nullptr) != 0) {
        if (key == radiusKey) {
            *error = params->readProcs->readDouble(*token, &readBack);
        }
    }
    return *error == 0;
}

class HostCoreDescriptors : public testing::Test {
protected:
    void SetUp() override {
        readLog = &log;
        RunSetup setup;
        setup.source = Image8(2, 2, 1);
        session.Configure(setup);
    }
    void TearDown() override {
        FakeBehaviour() = nullptr;
        // The log is a member of the fixture and dies with it, so the global pointer is dropped
        // here.
        readLog = nullptr;
    }

    // A module whose prepare reads and whose other steps write through the utility library.
    int16_t Step(int16_t selector, DescriptorCallback callback) {
        // Captures by value, because the behaviour stays installed until TearDown, after Step's
        // parameters are gone. The utility library's result becomes the module's answer, so the
        // tests see callback and close errors alike.
        FakeBehaviour() = [selector, callback](int16_t, void* record, intptr_t*) -> int16_t {
            HostFilterRecord* r = AsFilter(record);
            int16_t result = 0;
            if (selector == SelectorPrepare) {
                UtilReadDescriptors(nullptr, r->descriptorParams, r->descriptorSupport, callback,
                                    &result);
            } else {
                UtilWriteDescriptors(nullptr, r->descriptorParams, r->descriptorSupport, callback,
                                     &result);
            }
            return result;
        };
        return session.Call(selector);
    }

    ReadLog log;
    HostSession session{&FakeEntry};
};

TEST_F(HostCoreDescriptors, ReadingDeliversTheEntriesInOrderWithTypeChecks) {
    Descriptor input;
    input.AddDouble(radiusKey, 0.5)
        .AddInteger(unknownKey, 7)
        .AddEnum(qualityKey, qualityKey, FourCharCode("VQMd"))
        .AddBoolean(FourCharCode("Bool"), true);
    session.SetInputDescriptor(input);
    session.SetPlayInfo(1);
    ASSERT_EQ(Step(SelectorPrepare, &LoggingReader), 0);
    EXPECT_EQ(log.playInfo, 1);
    const std::string wrongType = std::to_string(descriptorWrongTypeError);
    // Each line holds key, type, answer and ten times the value. The first key ends in a space,
    // hence the two blanks, and its 0.5 is logged as 5.
    EXPECT_EQ(log.entries, (std::vector<std::string>{
                               "Rds  doub 0 5",
                               "Zzzz long " + wrongType + " -10", // untouched on a wrong type
                               "VlQy enum 0 VQMd",
                               "Bool bool " + wrongType + " -10",
                           }));
    EXPECT_EQ(session.Descriptors().ReadersOpened(), 1);
    // The reader must be closed again even though two of its reads were refused.
    EXPECT_EQ(session.Descriptors().OpenTokens(), 0);
    EXPECT_EQ(*session.CurrentDescriptor(), input); // reading keeps the descriptor
}

TEST_F(HostCoreDescriptors, NoDescriptorMeansNoReading) {
    session.SetInputDescriptor(std::nullopt);
    ASSERT_EQ(Step(SelectorPrepare, &LoggingReader), 0);
    // Still the starting value: without a descriptor the callback is not run at all.
    EXPECT_EQ(log.playInfo, -99);
    EXPECT_EQ(session.Descriptors().ReadersOpened(), 0);
}

TEST_F(HostCoreDescriptors, AReaderCloseErrorReachesTheModule) {
    // An empty descriptor rather than none, so that a reader is opened and has to be closed. The
    // callback itself reports 0, so -1715 can only come from the close.
    session.SetInputDescriptor(Descriptor{});
    session.Descriptors().SetReaderCloseResult(-1715);
    EXPECT_EQ(Step(SelectorPrepare, &LoggingReader), -1715);
}

TEST_F(HostCoreDescriptors, WritingLeavesANewDescriptorInTheParameters) {
    session.SetInputDescriptor(Descriptor{}.AddDouble(radiusKey, 9));
    session.DescriptorParams().recordInfo = 3;
    // Saved before the step, because writing replaces the handle in the parameters.
    const HostDescriptor handedIn = session.DescriptorParams().descriptor;
    ASSERT_EQ(Step(SelectorFinish, &FourWrites), 0);
    EXPECT_NE(session.DescriptorParams().descriptor, handedIn);
    EXPECT_EQ(session.DescriptorParams().recordInfo, 0);
    // Holds just the four written entries: the radius of 9 from the input is not carried over, so
    // writing starts from an empty descriptor.
    Descriptor expected;
    expected.AddDouble(radiusKey, 2.5)
        .AddEnum(qualityKey, qualityKey, FourCharCode("VQHg"))
        .AddDouble(unknownKey, 2.5)
        .AddEnum(modeKey, modeEnumType, modeNormalCode);
    ASSERT_NE(session.CurrentDescriptor(), nullptr);
    EXPECT_EQ(*session.CurrentDescriptor(), expected);
    EXPECT_EQ(session.Descriptors().OpenTokens(), 0);
    ASSERT_NE(session.Descriptors().Find(handedIn), nullptr); // the old one is still the host's
}

struct WriteFailure {
    // Which write fails, counted from 1.
    int32_t nth;
    int16_t expected; // the module keeps only the last write's result
    size_t entriesKept;
};

class FailedWrites : public HostCoreDescriptors,
                     public testing::WithParamInterface<WriteFailure> {};

TEST_P(FailedWrites, AnswerWithTheChosenCode) {
    // The code -108 differs from the results the callback gives by itself, so it can be traced to
    // the chosen write.
    session.Descriptors().FailWrite(GetParam().nth, -108);
    EXPECT_EQ(Step(SelectorFinish, &FourWrites), GetParam().expected);
    ASSERT_NE(session.CurrentDescriptor(), nullptr);
    EXPECT_EQ(session.CurrentDescriptor()->entries.size(), GetParam().entriesKept);
}

// If write 1 fails, write 4 still succeeds, giving result 0 and three entries. If write 4 fails,
// its code is the result and the three earlier entries remain. There is no fifth write, so the
// last case keeps all four and reports 0.
INSTANTIATE_TEST_SUITE_P(Writes, FailedWrites,
                         testing::Values(WriteFailure{1, 0, 3}, WriteFailure{4, -108, 3},
                                         WriteFailure{5, 0, 4}),
                         [](const testing::TestParamInfo<WriteFailure>& info) {
                             // Names the cases write1, write4 and write5 in the test output; the
                             // names must be unique within the suite.
                             return "write" + std::to_string(info.param.nth);
                         });

TEST_F(HostCoreDescriptors, AWriterCloseErrorReachesTheModule) {
    // All four writes succeed, so the -1 can only come from closing the writer.
    session.Descriptors().SetWriterCloseResult(-1);
    EXPECT_EQ(Step(SelectorFinish, &FourWrites), -1);
}

TEST_F(HostCoreDescriptors, NotANumberRoundTripsAsItself) {
    ASSERT_EQ(Step(SelectorFinish, &WritesNotANumber), 0);
    ASSERT_NE(session.CurrentDescriptor(), nullptr);
    // Takes a copy, since the pointer refers to the session's own descriptor and the input is
    // replaced below.
    const Descriptor recorded = *session.CurrentDescriptor();
    // A NaN compares unequal to itself under the usual floating-point rules, so descriptor
    // equality has to treat two of them as the same.
    EXPECT_EQ(recorded, Descriptor{}.AddDouble(radiusKey, std::nan("")));
    // Guards the other direction: a comparison that lets NaN match any number would pass the check
    // above.
    EXPECT_NE(recorded, Descriptor{}.AddDouble(radiusKey, 1.0));

    session.SetInputDescriptor(recorded);
    // Reset to an ordinary number, so a NaN found afterwards must have come from the read.
    readBack = 0.0;
    ASSERT_EQ(Step(SelectorPrepare, &ReadsTheRadius), 0);
    EXPECT_TRUE(std::isnan(readBack));
}

} // namespace
} // namespace veltane::host
