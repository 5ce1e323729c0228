// The session around the module: records, call sequences, the request log, failure switches,
// and what it releases at the end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "contract/UtilityLibrary.h"
#include "host/core/HostResultCodes.h"
#include "host/core/tests/FakeModule.h"
#include "host/core/tests/RecordedSession.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

// Tests script the module by assigning a function to FakeBehaviour(), which FakeEntry then runs
// for the calls of the session. That function and the plug-in test state are shared by all tests,
// so the fixture resets them around each one.
class HostCoreSession : public testing::Test {
protected:
    void SetUp() override { PluginTestReset(); }
    void TearDown() override {
        // The behaviours capture locals of the test by reference, so none may stay installed once
        // the test body has returned.
        FakeBehaviour() = nullptr;
        PluginTestReset();
    }

    // A one-plane image with the same value everywhere, so that a changed pixel stands out in the
    // output.
    static RunSetup Grey(int32_t width, int32_t height, uint8_t value = 50) {
        RunSetup setup;
        setup.source = Image8(width, height, 1, value);
        setup.imageMode = 1;
        return setup;
    }
};

TEST_F(HostCoreSession, FillsTheRecordForTheRun) {
    RecordedSession session(&FakeEntry);
    RunSetup setup;
    // Width, height and the number of planes all differ, so a mixed-up field cannot pass
    // unnoticed. The run uses 3 of the image's 4 planes.
    setup.source = Image8(7, 5, 4);
    setup.planeCount = 3;
    setup.imageMode = 3;
    // The order is top, left, bottom, right: rows 1 to 3 and columns 2 to 5 of the 7 x 5 image.
    setup.filterRect = HostRect{1, 2, 4, 6};
    setup.memoryLimit = 350000;
    setup.hasMask = true;
    setup.sourceLayer = LayerPlanes{3, 1, 0, 0};
    // The source and destination values differ in the last two places, which tells the
    // destination's mask counts, 2 and 1, from the source's zeros.
    setup.destLayer = LayerPlanes{3, 1, 2, 1};
    session.Configure(setup);
    const HostFilterRecord& r = session.Record();
    EXPECT_EQ(r.imageWidth, 7);
    EXPECT_EQ(r.imageHeight, 5);
    EXPECT_EQ(r.planeCount, 3);
    EXPECT_EQ(r.filterRect.top, 1);
    EXPECT_EQ(r.filterRect.right, 6);
    EXPECT_EQ(r.memoryLimit, 350000);
    EXPECT_EQ(r.hasMask, 1);
    // Having a mask does not make the host apply it: the two fields are separate, and this one
    // stays 0.
    EXPECT_EQ(r.hostAppliesMask, 0);
    EXPECT_EQ(r.imageMode, 3);
    EXPECT_EQ(r.layerPlaneCount, 3);
    EXPECT_EQ(r.transparencyPlaneCount, 1);
    EXPECT_EQ(r.destLayerMaskCount, 2);
    EXPECT_EQ(r.destInvertedLayerMaskCount, 1);
    // One in 16.16 fixed point, which is full resolution; a step of two would be 131072.
    EXPECT_EQ(r.sourceSampleStep, 65536);
    EXPECT_EQ(r.maskSampleStep, 65536);
    EXPECT_NE(r.advanceStateProc, nullptr);
    EXPECT_NE(r.progressProc, nullptr);
    EXPECT_NE(r.displayProc, nullptr);
    ASSERT_NE(r.propertySuite, nullptr);
    EXPECT_NE(r.propertySuite->setProperty, nullptr);
    ASSERT_NE(r.descriptorParams, nullptr);
    EXPECT_NE(r.descriptorParams->readProcs, nullptr);
    EXPECT_NE(r.descriptorParams->writeProcs, nullptr);
    // The record points at objects the session holds, so it is the addresses that are compared,
    // and the record is of use only while the session lives.
    EXPECT_EQ(r.windowInfo, &session.WindowInfo());
    EXPECT_EQ(r.hostServices, session.HostServices());
    EXPECT_EQ(r.descriptorSupport, session.DescriptorSupport());
    // No handle has been adopted and no module call has run that could have stored one.
    EXPECT_EQ(r.parameters, nullptr);
    EXPECT_EQ(r.bufferBudget, 0);
}

struct BadSetup {
    const char* name;
    RunSetup setup;
};

class RefusedSetups : public testing::TestWithParam<BadSetup> {};

TEST_P(RefusedSetups, AreRejectedWithAMessage) {
    RecordedSession session(&FakeEntry);
    // A bad setup is an error of the caller and comes as an exception, unlike the refusals of a
    // module's request, which come as result codes.
    EXPECT_THROW(session.Configure(GetParam().setup), std::invalid_argument);
}

// Starts from a 4 x 4 image of three planes and lets the caller spoil one thing, so that each
// rejected setup has a single cause. It runs while the table below is built, before a test body
// starts.
RunSetup With(std::function<void(RunSetup&)> change) {
    RunSetup setup;
    setup.source = Image8(4, 4, 3);
    change(setup);
    return setup;
}

// The cases sit close to the limits: 32768 is one more than a signed 16-bit coordinate can hold,
// "pixelsMissing" has 47 bytes where 4 x 4 x 3 = 48 are needed, "filterRectOutside" ends at row 5
// of 4, and "filterRectReversed" has its top at 3 and its bottom at 1.
INSTANTIATE_TEST_SUITE_P(
    Setups, RefusedSetups,
    testing::Values(BadSetup{"tooWide", With([](RunSetup& s) { s.source = Image8(32768, 1, 1); })},
                    BadSetup{"noPlanes", With([](RunSetup& s) { s.source = Image8(2, 2, 0); })},
                    BadSetup{"pixelsMissing",
                             With([](RunSetup& s) { s.source.pixels.pop_back(); })},
                    BadSetup{"planeCountAboveImage", With([](RunSetup& s) { s.planeCount = 4; })},
                    BadSetup{"filterRectOutside", With([](RunSetup& s) {
                                 s.filterRect = HostRect{0, 0, 5, 4};
                             })},
                    BadSetup{"filterRectReversed", With([](RunSetup& s) {
                                 s.filterRect = HostRect{3, 0, 1, 4};
                             })},
                    BadSetup{"maskOfOtherSize", With([](RunSetup& s) {
                                 s.hasMask = true;
                                 s.mask = Image8(4, 3, 1);
                             })}),
    [](const testing::TestParamInfo<BadSetup>& info) { return std::string(info.param.name); });

TEST_F(HostCoreSession, AboutGetsTheAboutRecordAndOtherSelectorsTheFilterRecord) {
    RecordedSession session(&FakeEntry);
    std::vector<void*> records;
    // Keeps the bare pointer without casting it, because the About call passes a different record
    // type from the other two.
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        records.push_back(record);
        return 0;
    };
    session.About();
    session.Call(6);
    // Even a negative selector gets the filter record; only the About call is treated differently.
    session.Call(-1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], &session.AboutRecord());
    EXPECT_EQ(records[1], &session.Record());
    EXPECT_EQ(records[2], &session.Record());
    EXPECT_EQ(session.AboutRecord().hostServices, session.AboutHostServices());
    // The two records have separate host services but share the one window info checked below.
    EXPECT_NE(session.AboutHostServices(), session.HostServices());
    EXPECT_EQ(session.AboutRecord().windowInfo, &session.WindowInfo());
}

// The data slot and the parameters handle stay from call to call and are released at the end.
TEST_F(HostCoreSession, KeepsTheDataSlotAndParametersAcrossCallsAndReleasesThem) {
    int32_t pointersBefore = 0;
    int32_t handlesBefore = 0;
    // Counts are taken as differences from here, so blocks that were already alive do not matter.
    PluginTestLiveBlocks(&pointersBefore, &handlesBefore);
    // Declared outside the block below because the slots are checked after the session is gone.
    std::vector<intptr_t> slots;
    {
        RecordedSession session(&FakeEntry);
        session.Configure(Grey(2, 2));
        FakeBehaviour() = [&](int16_t selector, void* record, intptr_t* slot) -> int16_t {
            // Allocates on the first call alone. If the session lost the slot between calls, a
            // second block would be made and both the slot comparison and the count of live
            // pointers would fail.
            if (*slot == 0) {
                *slot = reinterpret_cast<intptr_t>(NewPtr(16));
            }
            slots.push_back(*slot);
            // The module creates the handle if the record has none. The later Parameters() call
            // must find the first one still there, or a second handle would be allocated.
            if (selector == 1 && AsFilter(record)->parameters == nullptr) {
                AsFilter(record)->parameters = NewHandle(12);
            }
            return 0;
        };
        EXPECT_EQ(session.RunWithDialog(), 0);
        Handle parameters = session.ParametersHandle();
        ASSERT_NE(parameters, nullptr);
        session.Configure(Grey(3, 3)); // a new setup keeps the handle
        EXPECT_EQ(session.ParametersHandle(), parameters);
        EXPECT_EQ(session.Parameters(), 0);
        int32_t pointers = 0;
        int32_t handles = 0;
        PluginTestLiveBlocks(&pointers, &handles);
        // Counted while the session still lives: exactly one pointer and one handle, however many
        // calls were made.
        EXPECT_EQ(pointers - pointersBefore, 1);
        EXPECT_EQ(handles - handlesBefore, 1);
    }
    // One entry for each module call, those of RunWithDialog and the single one of Parameters
    // together.
    ASSERT_EQ(slots.size(), 6u);
    for (intptr_t slot : slots) {
        EXPECT_EQ(slot, slots.front());
    }
    int32_t pointers = 0;
    int32_t handles = 0;
    PluginTestLiveBlocks(&pointers, &handles);
    // The end of the block destroyed the session, and with it the module's pointer and handle; the
    // test itself releases neither.
    EXPECT_EQ(pointers, pointersBefore);
    EXPECT_EQ(handles, handlesBefore);
    EXPECT_EQ(PluginTestBadReleases(), 0);
}

TEST_F(HostCoreSession, AParametersHandleCanMoveToTheNextSession) {
    Handle handle = NewHandle(12);
    {
        RecordedSession first(&FakeEntry);
        // From here the session owns the handle and would release it at its end.
        first.AdoptParametersHandle(handle);
        // Returns the handle and gives up ownership. Without this step the handle would die with
        // the first session, and the second would adopt a dangling one.
        EXPECT_EQ(first.ReleaseParametersHandle(), handle);
    }
    EXPECT_EQ(GetHandleSize(handle), 12); // not released with the first session
    RecordedSession second(&FakeEntry);
    second.AdoptParametersHandle(handle);
    EXPECT_EQ(second.Record().parameters, handle);
}

// The module's requests as the log keeps them, and the host's deliveries between calls.
TEST_F(HostCoreSession, LogsEveryRequestWithItsFieldsAndOrigin) {
    RecordedSession session(&FakeEntry);
    RunSetup setup;
    setup.source = Image8(8, 6, 3, 9);
    setup.hasMask = true;
    session.Configure(setup);
    int continueCalls = 0;
    FakeBehaviour() = [&](int16_t selector, void* record, intptr_t*) -> int16_t {
        HostFilterRecord* r = AsFilter(record);
        if (selector == 3) {
            // One row of 8 columns, left in the record when the start call returns. The host
            // serves it then, and that is the first delivery in the log.
            r->sourceRect = HostRect{0, 0, 1, 8};
            r->destRect = HostRect{0, 0, 1, 8};
            r->maskRect = r->sourceRect;
            r->sourceLastPlane = r->destLastPlane = 2;
            r->sourcePadding = r->destPadding = r->maskPadding = -1;
        }
        if (selector == 4) {
            ++continueCalls;
            if (continueCalls == 1) {
                // Starts one row and one column outside the image, so the request needs its
                // padding code. It is 4 columns wide and spans planes 1 and 2.
                r->sourceRect = HostRect{-1, -1, 2, 3};
                r->sourceFirstPlane = 1;
                r->sourceLastPlane = 2;
                r->sourcePadding = -2;
                r->sourceSampleStep = 2 * 65536;
                // An arbitrary value that the host has to overwrite. The record must hold 8 after
                // the call, while the log keeps 1234, which shows that the request is logged
                // before the host fills in its answer.
                r->sourceRowStride = 1234;
                // An empty mask rectangle asks for no mask, although the run has one.
                r->maskRect = HostRect{0, 0, 0, 0};
                // Checks inside a behaviour use EXPECT: an ASSERT leaves with a plain return,
                // which does not compile in a function that returns a value.
                EXPECT_EQ(r->advanceStateProc(), 0);
                EXPECT_EQ(r->sourceRowStride, 4 * 2); // the host's stride: width x planes
                r->progressProc(0, 2);
                r->progressProc(1, 2);
                r->propertySuite->setProperty(FourCharCode("KRVN"), FourCharCode("wtch"), 0, 1,
                                              nullptr);
                // Ask for one more round, Photoshop style.
                r->sourceRect = r->destRect = HostRect{1, 0, 2, 8};
            } else {
                // Empty rectangles end the loop, so the second round adds no delivery.
                r->sourceRect = r->destRect = HostRect{};
            }
        }
        return 0;
    };
    ASSERT_EQ(session.Start(), 0);
    ASSERT_EQ(session.Continue(), 0);
    EXPECT_EQ(continueCalls, 2);

    const std::vector<RegionRequest>& log = session.Log().Deliveries();
    // One delivery after the start call, one from the callback during the first continue call, and
    // one after that call.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].origin, RequestOrigin::AfterStart);
    EXPECT_EQ(log[0].destRect.right, 8);
    EXPECT_TRUE(log[0].maskRequested);
    EXPECT_EQ(log[0].maskPadding, -1);
    EXPECT_EQ(log[1].origin, RequestOrigin::AdvanceStateCallback);
    EXPECT_EQ(log[1].sourceRect.top, -1);
    EXPECT_EQ(log[1].sourceRect.right, 3);
    EXPECT_EQ(log[1].sourceFirstPlane, 1);
    EXPECT_EQ(log[1].sourceLastPlane, 2);
    EXPECT_EQ(log[1].sourcePadding, -2);
    EXPECT_EQ(log[1].sourceSampleStep, 2 * 65536);
    EXPECT_EQ(log[1].sourceRowStride, 1234); // as the module left it
    EXPECT_EQ(log[1].result, 0);
    EXPECT_EQ(log[2].origin, RequestOrigin::AfterContinue);
    EXPECT_EQ(log[2].sourceRect.top, 1);
    // Counts only what the module asked for through the callback; the deliveries after its calls
    // are not among them.
    EXPECT_EQ(session.Log().AdvanceStateRequests().size(), 1u);

    EXPECT_EQ(session.Log().ProgressCalls(), (std::vector<ProgressCall>{{0, 2}, {1, 2}}));
    EXPECT_EQ(
        session.Log().PropertyCalls(),
        (std::vector<PropertyCall>{{FourCharCode("KRVN"), FourCharCode("wtch"), 0, 1, nullptr}}));
    // The start call and the two rounds of continue.
    ASSERT_EQ(session.Log().ModuleCalls().size(), 3u);
    EXPECT_EQ(session.Log().ModuleCalls()[0].selector, 3);
    session.Log().Clear();
    EXPECT_TRUE(session.Log().Deliveries().empty());
    EXPECT_TRUE(session.Log().ProgressCalls().empty());
}

// The failure switch: which call fails, with which code, and what is still committed.
TEST_F(HostCoreSession, FailsTheChosenAdvanceStateCall) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 3, 1));
    std::vector<int16_t> answers;
    FakeBehaviour() = [&](int16_t selector, void* record, intptr_t*) -> int16_t {
        HostFilterRecord* r = AsFilter(record);
        if (selector != 4) {
            return 0;
        }
        // Three bands of one row each over the 2 x 3 image. Each request also hands back the band
        // before it, which is when the host commits that band.
        for (int16_t row = 0; row < 3; ++row) {
            r->sourceRect = r->destRect = HostRect{row, 0, int16_t(row + 1), 2};
            const int16_t answer = r->advanceStateProc();
            answers.push_back(answer);
            if (answer != 0) {
                // A failed request leaves no destination pointer behind, so the module must return
                // before it writes.
                EXPECT_EQ(r->destPixels, nullptr);
                return answer;
            }
            r->destPixels[0] = r->destPixels[1] = uint8_t(200 + row);
        }
        r->sourceRect = r->destRect = HostRect{};
        return 0;
    };
    // Counted from now: the first request succeeds, the second answers -128, and later ones are
    // served again.
    session.FailAdvanceStateCall(2, -128);
    // The module passes the code on as its own result, and Continue returns it without another
    // round.
    EXPECT_EQ(session.Continue(), -128);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, -128}));
    // The first row was done when the second request came; the rest is untouched.
    EXPECT_EQ(session.Output().pixels, (std::vector<uint8_t>{200, 200, 1, 1, 1, 1}));
    ASSERT_EQ(session.Log().AdvanceStateRequests().size(), 2u);
    // A failure made by the switch is logged like any other request, with the code the module saw.
    EXPECT_EQ(session.Log().AdvanceStateRequests()[1].result, -128);

    answers.clear();
    EXPECT_EQ(session.Continue(), 0); // the switch fired once
    EXPECT_EQ(answers, (std::vector<int16_t>{0, 0, 0}));
}

TEST_F(HostCoreSession, RefusedRequestsDeliverNothing) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 2));
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        HostFilterRecord* r = AsFilter(record);
        r->sourceRect = HostRect{0, 0, 1, 2};
        // With the first plane at 0 this asks for planes 0 and 1, one more than the image has.
        r->sourceLastPlane = 1; // a grey image has one plane
        const int16_t answer = r->advanceStateProc();
        EXPECT_EQ(r->sourcePixels, nullptr);
        // Emptied so that no request is left standing when the call returns, and the refusal from
        // the callback is what the test sees.
        r->sourceRect = HostRect{};
        return answer;
    };
    EXPECT_EQ(session.Call(4), hostBadRequestError);
}

// The module's last band is committed when its call returns, also after it zeroed the
// rectangles.
TEST_F(HostCoreSession, CommitsTheLastBandWhenTheCallReturns) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 1, 5));
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        HostFilterRecord* r = AsFilter(record);
        r->sourceRect = r->destRect = r->filterRect;
        if (r->advanceStateProc() != 0) {
            return -1;
        }
        // Only the second pixel is written. The first must come out as 5, so the destination
        // buffer has to arrive holding the current pixels.
        r->destPixels[1] = 77;
        // The record no longer says where the band belongs, so the commit has to go by the
        // rectangle kept from the request.
        PISetRect(&r->sourceRect, 0, 0, 0, 0);
        PISetRect(&r->destRect, 0, 0, 0, 0);
        return 0;
    };
    EXPECT_EQ(session.Call(4), 0);
    EXPECT_EQ(session.Output().pixels, (std::vector<uint8_t>{5, 77}));
    // Output and source are separate images; a commit changes the output alone.
    EXPECT_EQ(session.Source().pixels, (std::vector<uint8_t>{5, 5}));
}

TEST_F(HostCoreSession, DisplayCallsAreLoggedAndHandedToTheObservers) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 2));
    // Only the addresses of these two are used, to see that the pointers arrive unchanged; nothing
    // here reads through them.
    int mapStandIn = 0;
    int rectStandIn = 0;
    std::vector<int32_t> rowsSeen;
    // The watch's answer, 3, becomes the result of displayProc, which the module returns and Call
    // hands back.
    DisplayWatch watch([&](const DisplayCall& call) -> int16_t {
        rowsSeen.push_back(call.destRow);
        return 3;
    });
    // Attached in addition to the session's own log, and both must see the same call.
    session.Attach(watch);
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        return AsFilter(record)->displayProc(reinterpret_cast<const DisplayPixelMap*>(&mapStandIn),
                                             &rectStandIn, 7, 9, nullptr);
    };
    EXPECT_EQ(session.Call(4), 3);
    ASSERT_EQ(session.Log().DisplayCalls().size(), 1u);
    EXPECT_EQ(session.Log().DisplayCalls()[0].pixelMap,
              reinterpret_cast<const DisplayPixelMap*>(&mapStandIn));
    EXPECT_EQ(session.Log().DisplayCalls()[0].sourceRect, &rectStandIn);
    EXPECT_EQ(session.Log().DisplayCalls()[0].destColumn, 9);
    EXPECT_EQ(rowsSeen, (std::vector<int32_t>{7}));
}

TEST_F(HostCoreSession, CallbacksOutsideAModuleCallAreRefused) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 2));
    // The callbacks can be reached through the record at any time, but they serve requests only
    // while a module call is running.
    EXPECT_EQ(session.Record().advanceStateProc(), hostBadRequestError);
    session.Record().progressProc(1, 2);
    // The refusal of the progress call shows only in the log, which stays empty.
    EXPECT_TRUE(session.Log().ProgressCalls().empty());
}

TEST_F(HostCoreSession, ReplayStopsAtTheFirstFailure) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 2));
    FakeBehaviour() = [&](int16_t selector, void*, intptr_t*) -> int16_t {
        return selector == 3 ? int16_t(-108) : int16_t(0);
    };
    EXPECT_EQ(session.RunReplay(), -108);
    // One call succeeds before selector 3 fails; nothing is sent to the module after the failure.
    ASSERT_EQ(session.Log().ModuleCalls().size(), 2u);
    EXPECT_EQ(session.Log().ModuleCalls()[1].selector, 3);
    EXPECT_EQ(session.Log().ModuleCalls()[1].result, -108);
}

TEST_F(HostCoreSession, ContinueGivesUpOnAModuleThatNeverStopsAsking) {
    RecordedSession session(&FakeEntry);
    session.Configure(Grey(2, 2));
    FakeBehaviour() = [&](int16_t, void* record, intptr_t*) -> int16_t {
        // Leaves a one-pixel request each time, so the empty rectangles that would end the loop
        // never come.
        AsFilter(record)->sourceRect = HostRect{0, 0, 1, 1};
        return 0;
    };
    session.SetContinueLimit(5);
    // The limit turns an endless loop into an error: after exactly 5 calls Continue stops,
    // although each of them returned 0.
    EXPECT_EQ(session.Continue(), hostBadRequestError);
    EXPECT_EQ(session.Log().ModuleCalls().size(), 5u);
}

} // namespace
} // namespace veltane::host
