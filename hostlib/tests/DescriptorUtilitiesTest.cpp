// UtilReadDescriptors and UtilWriteDescriptors over fake host tables that log every call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/UtilityLibrary.h"

namespace {

// The int members matter only for their addresses, which serve as descriptors and tokens; distinct
// objects let the fakes tell which one they were handed. openResult starts as null, meaning that
// the host gives out no token, so a test that wants a session sets it first.
struct FakeHost {
    std::vector<std::string> calls;
    int descriptorObject = 0;
    int readerObject = 0;
    int writerObject = 0;
    int writtenObject = 0;
    HostDescriptorToken openResult = nullptr;
    int16_t closeResult = 0;
    int16_t callbackError = 0;
    HostDescriptorToken tokenSeenByCallback = nullptr;
    HostDescriptorParams* paramsSeenByCallback = nullptr;
    void* runRecordSeenByCallback = nullptr;
};

// The host procedures are plain functions without a context argument, so they reach the current
// test's record through this pointer. SetUp points it at the fixture's host and TearDown clears
// it.
FakeHost* fake = nullptr;

HostDescriptorToken HOST_CALL FakeOpenReader(HostDescriptor descriptor, const uint32_t*) {
    fake->calls.push_back(descriptor == &fake->descriptorObject ? "openReader(descriptor)"
                                                                : "openReader(other)");
    return fake->openResult;
}

int16_t HOST_CALL FakeCloseReader(HostDescriptorToken token) {
    fake->calls.push_back(token == &fake->readerObject ? "closeReader(token)" : "closeReader(?)");
    return fake->closeResult;
}

HostDescriptorToken HOST_CALL FakeOpenWriter() {
    fake->calls.push_back("openWriter");
    return fake->openResult;
}

// Stores the written descriptor even when closeResult is an error, which lets the write tests
// expect it in every result case.
int16_t HOST_CALL FakeCloseWriter(HostDescriptorToken token, HostDescriptor* descriptor) {
    fake->calls.push_back(token == &fake->writerObject ? "closeWriter(token)" : "closeWriter(?)");
    *descriptor = &fake->writtenObject;
    return fake->closeResult;
}

// The token arrives by address, and its value is copied during the call, so tests can compare it
// after the utility has returned. The return value is nonzero exactly when the error is 0.
uint8_t HOST_CALL FakeCallback(void* runRecord, HostDescriptorParams* params,
                               HostDescriptorToken* token, int16_t* error) {
    fake->calls.push_back("callback");
    fake->runRecordSeenByCallback = runRecord;
    fake->paramsSeenByCallback = params;
    fake->tokenSeenByCallback = *token;
    *error = fake->callbackError;
    return *error == 0;
}

class PluginDescriptorUtilities : public testing::Test {
protected:
    // Starts every test with complete tables and a descriptor, so a test only has to take away the
    // part whose absence it examines.
    void SetUp() override {
        fake = &host;
        readProcs.openReader = &FakeOpenReader;
        readProcs.closeReader = &FakeCloseReader;
        writeProcs.openWriter = &FakeOpenWriter;
        writeProcs.closeWriter = &FakeCloseWriter;
        params.readProcs = &readProcs;
        params.writeProcs = &writeProcs;
        params.descriptor = &host.descriptorObject;
    }
    void TearDown() override { fake = nullptr; }

    int16_t Read() {
        // 12345 is not a result that any test expects, so a call that never stores its result
        // makes the comparison fail.
        int16_t result = 12345;
        UtilReadDescriptors(runRecord(), &params, &support, &FakeCallback, &result);
        return result;
    }
    int16_t Write() {
        int16_t result = 12345;
        UtilWriteDescriptors(runRecord(), &params, &support, &FakeCallback, &result);
        return result;
    }
    void* runRecord() { return &runRecordObject; }

    FakeHost host;
    HostReadDescriptorProcs readProcs{};
    HostWriteDescriptorProcs writeProcs{};
    HostDescriptorParams params{};
    int support = 0;
    int runRecordObject = 0;
};

using Calls = std::vector<std::string>;

TEST_F(PluginDescriptorUtilities, ReadingOpensCallsBackAndCloses) {
    host.openResult = &host.readerObject;
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(host.calls, (Calls{"openReader(descriptor)", "callback", "closeReader(token)"}));
    EXPECT_EQ(host.tokenSeenByCallback, &host.readerObject);
    EXPECT_EQ(host.paramsSeenByCallback, &params);
    EXPECT_EQ(host.runRecordSeenByCallback, runRecord());
    EXPECT_EQ(params.descriptor, &host.descriptorObject); // the host's descriptor stays
}

// One combination of callback and close errors with the result that must come out. In BothErrors
// the callback leaves -1703 and closing returns -50, and -1703 is expected; -50 is expected only
// in CloseError, where the callback left 0.
struct ResultCase {
    const char* name;
    int16_t callbackError;
    int16_t closeError;
    int16_t expected;
};

class ReadResults : public PluginDescriptorUtilities,
                    public testing::WithParamInterface<ResultCase> {};

TEST_P(ReadResults, ACloseErrorCountsOnlyWhenTheCallbackLeftNone) {
    host.openResult = &host.readerObject;
    host.callbackError = GetParam().callbackError;
    host.closeResult = GetParam().closeError;
    EXPECT_EQ(Read(), GetParam().expected);
    EXPECT_EQ(host.calls.back(), "closeReader(token)"); // closed on every path
}

class WriteResults : public PluginDescriptorUtilities,
                     public testing::WithParamInterface<ResultCase> {};

TEST_P(WriteResults, ACloseErrorCountsOnlyWhenTheCallbackLeftNone) {
    host.openResult = &host.writerObject;
    host.callbackError = GetParam().callbackError;
    host.closeResult = GetParam().closeError;
    EXPECT_EQ(Write(), GetParam().expected);
    // The whole log is compared, so a callback error must not keep the writer from being closed,
    // nor the new descriptor from reaching params.
    EXPECT_EQ(host.calls, (Calls{"openWriter", "callback", "closeWriter(token)"}));
    EXPECT_EQ(params.descriptor, &host.writtenObject);
}

// Both suites share these cases, so reading and writing are held to the same order of precedence
// between errors.
const auto resultCases = testing::Values(
    ResultCase{"NoErrors", 0, 0, 0}, ResultCase{"CallbackError", -1703, 0, -1703},
    ResultCase{"CloseError", 0, -50, -50}, ResultCase{"BothErrors", -1703, -50, -1703});
// The name becomes the last part of the test's name, so it must be unique within the suite and
// made of characters that GoogleTest accepts there.
std::string ResultCaseName(const testing::TestParamInfo<ResultCase>& info) {
    return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Results, ReadResults, resultCases, ResultCaseName);
INSTANTIATE_TEST_SUITE_P(Results, WriteResults, resultCases, ResultCaseName);

TEST_F(PluginDescriptorUtilities, ReadingWithNothingToReadCallsNothingAndLeavesZero) {
    // With a usable token on offer, an empty log can only come from the part that is missing in
    // each step. Each part is put back before the next is removed.
    host.openResult = &host.readerObject;
    // Starting from 7 shows that the utility stores 0 even when there are no params.
    int16_t result = 7;
    UtilReadDescriptors(runRecord(), nullptr, &support, &FakeCallback, &result);
    EXPECT_EQ(result, 0);

    params.descriptor = nullptr;
    EXPECT_EQ(Read(), 0);
    params.descriptor = &host.descriptorObject;

    params.readProcs = nullptr;
    EXPECT_EQ(Read(), 0);
    params.readProcs = &readProcs;

    UtilReadDescriptors(runRecord(), &params, &support, nullptr, &result);
    EXPECT_EQ(result, 0);
    // The log is never cleared, so this one check covers the four calls above.
    EXPECT_TRUE(host.calls.empty());

    // A host that hands out no reader token: nothing to read, nothing to close.
    host.openResult = nullptr;
    EXPECT_EQ(Read(), 0);
    // Only this last call got as far as opening the reader. Without a token, neither the callback
    // nor the close procedure may run.
    EXPECT_EQ(host.calls, (Calls{"openReader(descriptor)"}));
}

TEST_F(PluginDescriptorUtilities, WritingWithoutTablesCallsNothingAndLeavesZero) {
    host.openResult = &host.writerObject;
    int16_t result = 7;
    UtilWriteDescriptors(runRecord(), nullptr, &support, &FakeCallback, &result);
    EXPECT_EQ(result, 0);
    params.writeProcs = nullptr;
    EXPECT_EQ(Write(), 0);
    // The descriptor is replaced on closing, so it must be unchanged when no writer was opened.
    EXPECT_EQ(params.descriptor, &host.descriptorObject);
    params.writeProcs = &writeProcs;
    // The table is present but cannot close. The empty log below shows that this is noticed before
    // openWriter is called, so no writer is left open.
    writeProcs.closeWriter = nullptr;
    EXPECT_EQ(Write(), 0);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(PluginDescriptorUtilities, WritingNeedsNoDescriptorToStartFrom) {
    host.openResult = &host.writerObject;
    // Reading does nothing without a descriptor, but writing produces one, so a null here must not
    // stop it.
    params.descriptor = nullptr;
    EXPECT_EQ(Write(), 0);
    EXPECT_EQ(params.descriptor, &host.writtenObject);
}

TEST_F(PluginDescriptorUtilities, ANullResultAddressIsTolerated) {
    host.openResult = &host.readerObject;
    UtilReadDescriptors(runRecord(), &params, &support, &FakeCallback, nullptr);
    // Opening, callback and closing all still take place; only the result has nowhere to go.
    EXPECT_EQ(host.calls.size(), 3u);
}

} // namespace
