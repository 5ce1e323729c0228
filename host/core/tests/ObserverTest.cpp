// What a session tells its observers and what their answers do: the order they are told in,
// requests answered instead of served, the buffers served, cancel requests, detaching, and the
// times of the calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contract/Vocabulary.h"
#include "host/core/AdvanceStateFailure.h"
#include "host/core/CallRecorder.h"
#include "host/core/CallTimer.h"
#include "host/core/HostSession.h"
#include "host/core/tests/FakeModule.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

using testing_support::AsFilter;
using testing_support::FakeBehaviour;
using testing_support::FakeEntry;

// Writes what it is told into a shared list of events, and answers as the test says.
class ScriptedObserver final : public SessionObserver {
public:
    // The list is held by reference, so observers given the same list interleave their events
    // there in the order the calls really came.
    ScriptedObserver(std::string name, std::vector<std::string>& events)
        : name_(std::move(name)), events_(events) {}

    // Empty lets the request go on to the next observer and then to serving; a value ends it and
    // becomes what advanceStateProc returns to the module.
    std::optional<int16_t> answer;
    bool cancel = false;
    // Copies of the served source bytes, so that a test can still compare them after the call. A
    // request that served nothing adds no entry here.
    std::vector<std::vector<uint8_t>> sourcesServed;
    std::vector<int32_t> sourceRowBytes;

    void CallStarts(int16_t selector) override { Note("starts " + std::to_string(selector)); }
    void CallEnded(const ModuleCall& call) override {
        Note("ended " + std::to_string(call.selector) + " " + std::to_string(call.result));
    }
    std::optional<int16_t> AnswerRequest(const RegionRequest&) override {
        Note("asked");
        return answer;
    }
    // Runs for refused requests too: the result is noted either way, and a null served means that
    // no buffers were delivered.
    void RequestServed(const RegionRequest& request, const ServedRegions* served) override {
        Note("served " + std::to_string(request.result));
        if (served != nullptr) {
            sourcesServed.emplace_back(served->source.begin(), served->source.end());
            sourceRowBytes.push_back(served->sourceRowBytes);
        }
    }
    void ProgressReported(const ProgressCall& call) override {
        Note("progress " + std::to_string(call.done));
    }
    // Notes the poll before answering, so that polls answered with false can be counted as well.
    bool CancelRequested() override {
        Note("cancel?");
        return cancel;
    }
    void PropertySet(const PropertyCall& call) override {
        Note("property " + std::to_string(call.value));
    }

private:
    void Note(const std::string& event) { events_.push_back(name_ + " " + event); }

    std::string name_;
    std::vector<std::string>& events_;
};

class SessionObservers : public testing::Test {
protected:
    // The image is 3 wide and 2 high with one plane, so its rows hold 10, 11, 12 and 13, 14, 15.
    // With all values different, the bytes served show which row they came from.
    void SetUp() override {
        PluginTestReset();
        RunSetup setup;
        setup.source = Image8(3, 2, 1);
        for (size_t i = 0; i < setup.source.pixels.size(); ++i) {
            setup.source.pixels[i] = uint8_t(10 + i);
        }
        setup.imageMode = 1;
        session.Configure(std::move(setup));
    }
    void TearDown() override {
        // The behaviour set by a test captures the fixture, so it must be gone before the fixture
        // is destroyed.
        FakeBehaviour() = nullptr;
        PluginTestReset();
    }

    // Each continue call asks for the second row, reports progress and sets a property.
    void AskForTheSecondRow() {
        // The fake module's side of the call: what it was answered goes into the fixture's lists,
        // which the tests read after Call returns.
        FakeBehaviour() = [this](int16_t selector, void* record, intptr_t*) -> int16_t {
            // Selectors other than 4 succeed without asking for anything, which is why the call
            // that Prepare makes has no serving time.
            if (selector != 4) {
                return 0;
            }
            HostFilterRecord* r = AsFilter(record);
            // The order is top, left, bottom, right with the ends excluded: row 1 alone, columns 0
            // to 2.
            r->sourceRect = r->destRect = HostRect{1, 0, 2, 3};
            answers.push_back(r->advanceStateProc());
            // Read straight after the request, this tells whether the module got a source buffer
            // or a null pointer.
            delivered.push_back(r->sourcePixels != nullptr);
            // Progress and the property follow even when the request was refused, so their events
            // appear in both kinds of run.
            r->progressProc(1, 2);
            r->propertySuite->setProperty(FourCharCode("KRVN"), FourCharCode("wtch"), 0, 1,
                                          nullptr);
            // Both rectangles are emptied before returning, so the call leaves no area still asked
            // for.
            r->sourceRect = r->destRect = HostRect{};
            return 0;
        };
    }

    HostSession session{&FakeEntry};
    std::vector<std::string> events;
    std::vector<int16_t> answers;
    std::vector<bool> delivered;
};

TEST_F(SessionObservers, AreToldInTheOrderTheyWereAttachedAndSeeTheServedBuffers) {
    ScriptedObserver first("first", events);
    ScriptedObserver second("second", events);
    session.Attach(first);
    session.Attach(second);
    session.Attach(first); // once is enough
    AskForTheSecondRow();
    EXPECT_EQ(session.Call(4), 0);
    // Each step reaches both observers before the next step begins. The cancel poll comes before
    // the request is put to them, and again after the progress report. Although first was attached
    // twice, it appears once per step.
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "first starts 4", "second starts 4", "first cancel?", "second cancel?",
                  "first asked", "second asked", "first served 0", "second served 0",
                  "first progress 1", "second progress 1", "first cancel?", "second cancel?",
                  "first property 1", "second property 1", "first ended 4 0", "second ended 4 0"}));
    EXPECT_EQ(answers, (std::vector<int16_t>{0}));
    EXPECT_EQ(session.LastCall().selector, 4);
    ASSERT_EQ(second.sourcesServed.size(), 1u);
    EXPECT_EQ(second.sourcesServed[0], (std::vector<uint8_t>{13, 14, 15})) << "the second row";
    // Three columns of one plane give rows of 3 bytes, with no padding between them.
    EXPECT_EQ(second.sourceRowBytes, (std::vector<int32_t>{3}));
}

// The first observer that answers decides; the module gets nothing, and the later observers
// are not asked.
TEST_F(SessionObservers, ARequestAnsweredByAnObserverDeliversNothing) {
    ScriptedObserver first("first", events);
    ScriptedObserver second("second", events);
    // The two answers differ, so the value the module receives shows whose answer was taken.
    first.answer = -4321;
    second.answer = -1;
    session.Attach(first);
    session.Attach(second);
    AskForTheSecondRow();
    EXPECT_EQ(session.Call(4), 0);
    EXPECT_EQ(answers, (std::vector<int16_t>{-4321}));
    // The null source pointer is checked as well as the error code, since a module could look at
    // either.
    EXPECT_EQ(delivered, (std::vector<bool>{false}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "second asked"), 0);
    // The second observer is not asked, yet it still learns the result that the first one chose.
    EXPECT_EQ(std::count(events.begin(), events.end(), "second served -4321"), 1);
    // The served event was noted but no buffer was copied, so served was null.
    EXPECT_TRUE(second.sourcesServed.empty());
}

TEST_F(SessionObservers, ACancelRequestAnswersTheAdvanceStateCallWithTheCancelCode) {
    ScriptedObserver quiet("quiet", events);
    ScriptedObserver cancelling("cancelling", events);
    cancelling.cancel = true;
    // The quiet observer comes first and answers false; one true from a later observer is enough
    // to cancel.
    session.Attach(quiet);
    session.Attach(cancelling);
    AskForTheSecondRow();
    // The call itself still succeeds, because the fake module records the refusal and returns 0
    // regardless.
    EXPECT_EQ(session.Call(4), 0);
    EXPECT_EQ(answers, (std::vector<int16_t>{userCancelledError}));
    EXPECT_EQ(delivered, (std::vector<bool>{false}));
    // The poll settles the request before anyone is asked to answer it, so a cancel takes
    // precedence over AnswerRequest.
    EXPECT_EQ(std::count(events.begin(), events.end(), "quiet asked"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "quiet cancel?"), 2)
        << "every observer is polled, at the request and after the progress report";
}

TEST_F(SessionObservers, ADetachedObserverHearsNoMore) {
    ScriptedObserver watching("watching", events);
    session.Attach(watching);
    AskForTheSecondRow();
    session.Call(4);
    session.Detach(watching);
    // Drops the events of the first call, so anything found afterwards must come from the call
    // made after detaching.
    events.clear();
    session.Call(4);
    EXPECT_TRUE(events.empty());
}

// The call log and the failure switch are observers like any other.
TEST_F(SessionObservers, TheRecorderLogsWhatTheFailureSwitchRefused) {
    AdvanceStateFailure failure;
    CallRecorder recorder;
    session.Attach(failure);
    session.Attach(recorder);
    AskForTheSecondRow();
    // Each Call(4) makes one request, so the second request falls in the second call. The switch
    // refuses that one only, and the third is served again.
    failure.Arm(2, -108);
    session.Call(4);
    session.Call(4);
    session.Call(4);
    EXPECT_EQ(answers, (std::vector<int16_t>{0, -108, 0}));
    // The refused request is logged like the others, at index 1 with the code the switch gave it.
    ASSERT_EQ(recorder.AdvanceStateRequests().size(), 3u);
    EXPECT_EQ(recorder.AdvanceStateRequests()[1].result, -108);
    // The module reports progress after the refusal too, so all three calls leave an entry.
    EXPECT_EQ(recorder.ProgressCalls().size(), 3u);
    EXPECT_EQ(recorder.ModuleCalls().size(), 3u);
    recorder.Clear();
    EXPECT_TRUE(recorder.Deliveries().empty());
    EXPECT_TRUE(recorder.ModuleCalls().empty());
}

// Each call's time holds the serving inside it; the session's serving also counts the commits
// after the calls and the host's own deliveries between them.
TEST_F(SessionObservers, TheTimerTimesEachCallAndTheServingInsideIt) {
    CallTimer timer;
    session.Attach(timer);
    AskForTheSecondRow();
    // Prepare makes a module call of its own, with selector 2, so it comes first in the list of
    // times.
    EXPECT_EQ(session.Prepare(), 0);
    EXPECT_EQ(session.Call(4), 0);
    const SessionTimes& times = timer.Times();
    ASSERT_EQ(times.calls.size(), 2u);
    EXPECT_EQ(times.calls[0].selector, 2);
    EXPECT_EQ(times.calls[1].selector, 4);
    for (const CallTime& call : times.calls) {
        EXPECT_GE(call.serving, 0.0);
        // Serving happens while the module's call is still running, so it can't take longer than
        // the call.
        EXPECT_LE(call.serving, call.seconds);
    }
    EXPECT_EQ(times.calls[0].serving, 0.0) << "Prepare asked for nothing";
    // Only a lower bound holds here, because the session's total may include serving done outside
    // the calls.
    EXPECT_GE(times.serving, times.calls[1].serving);
}

} // namespace
} // namespace veltane::host
