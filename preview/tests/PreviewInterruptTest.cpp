// Input that comes while the preview's engine runs: the run is given up at the pacing point where
// the input is first seen, the dialog handles the input, and the update starts again when the
// dialog is idle, so that the view finally shown is the engine's result for the values in force.
// On one engine thread the dialog's own thread looks between strips; with several it looks at
// its share of the strips and while it waits for the others.
#include <gtest/gtest.h>

#include <string>

#include "adapter/HostEngineAdapter.h"
#include "adapter/InputWatch.h"
#include "contract/EntryPoint.h"
#include "dialog/tests/IdleScript.h"
#include "hostlib/PluginTestControl.h"
#include "preview/tests/PreviewFixture.h"
#include "state/FilterGlobals.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace preview_testing {
namespace {

using veltane::host::DisplayCall;

// The pacing point of the run at which the input is posted.
constexpr int32_t inputAtAsk = 20;

// Counts the engine's questions and posts the case's input at one of them, then lets the real
// watch answer.
struct AskCounter {
    static AskCounter* current;
    EngineStopAsk original = previewEngineStopAsk;
    std::function<void()> postInput; // armed for one run when set
    int32_t asks = 0;                // of the run in hand
    int32_t stoppedAt = 0;           // the question that was answered yes, 0 before
    std::vector<int32_t> runs;       // questions of each run, counted up to the display after it

    static int32_t Ask(void* context) {
        AskCounter& self = *current;
        ++self.asks;
        if (self.postInput && self.asks == inputAtAsk) {
            self.postInput();
            self.postInput = nullptr;
            StartInputWatch();
        }
        const int32_t answer = self.original(context);
        if (answer != 0) {
            self.stoppedAt = self.asks;
        }
        return answer;
    }
};
AskCounter* AskCounter::current = nullptr;

struct InterruptCase {
    const char* name;
    int32_t threads;
    bool typed; // the input types ".5" after the "8" in the field; else it changes nothing
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewInterrupt : public testing::TestWithParam<InterruptCase> {};

TEST_P(PreviewInterrupt, GivesTheRunUpForInputAndShowsTheValuesInForceWhenIdle) {
    const InterruptCase& c = GetParam();
    PluginTestReset();
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    previewState = PreviewStateAtLoad();
    RunSetup setup;
    setup.source = NoisyImage(areaWidth, areaHeight, 3, 47);
    setup.engineThreads = c.threads;
    const Image8 source = setup.source;
    RecordedSession session(&ENTRYPOINT);
    session.Configure(std::move(setup));
    HWND mainWindow = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 100, 100, 600, 400,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    session.WindowInfo().mainWindow = mainWindow;
    std::vector<CapturedDisplay> displays;
    veltane::host::DisplayWatch watch([&](const DisplayCall& call) -> int16_t {
        displays.push_back(veltane::host::CaptureDisplay(
            *call.pixelMap, *static_cast<const DisplayBounds*>(call.sourceRect), call.destRow,
            call.destColumn));
        // Every run lies between two displays: the unfiltered view before it, and the result
        // (or the next update's unfiltered view) after it.
        AskCounter& counter = *AskCounter::current;
        if (counter.asks > 0) {
            counter.runs.push_back(counter.asks);
            counter.asks = 0;
        }
        return 0;
    });
    session.Attach(watch);
    AskCounter counter;
    AskCounter::current = &counter;
    previewEngineStopAsk = AskCounter::Ask;
    const auto engineFor = [&](float radius) {
        return EngineOnArea(source, previewState.filterInView, radius, 25.0f, 5, 0).pixels;
    };
    const float finalRadius = c.typed ? 8.5f : 8.0f;
    size_t displaysBefore = 0;

    dialogtest::IdleScript script;
    script
        .Then([&](const dialogtest::Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
            ASSERT_FALSE(previewState.needsUpdate);
            HWND radius = GetDlgItem(idle.dialog, radiusFieldItem);
            counter.runs.clear();
            counter.postInput = [&, radius, dialog = idle.dialog] {
                if (c.typed) {
                    dialogtest::TypeText(radius, ".5");
                } else {
                    PostMessageA(dialog, WM_NULL, 0, 0);
                }
            };
            displaysBefore = displays.size();
            dialogtest::FocusItem(idle.dialog, radiusFieldItem);
            dialogtest::ClearField(radius);
            dialogtest::TypeText(radius, "8");
        })
        .Then([&](const dialogtest::Idle& idle) {
            UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
            EXPECT_EQ(counter.stoppedAt, inputAtAsk) << "the run stops where the input came";
            ASSERT_EQ(counter.runs.size(), 2u) << "the given-up run and the one after the input";
            EXPECT_EQ(counter.runs[0], inputAtAsk);
            EXPECT_GT(counter.runs[1], inputAtAsk) << "the given-up run did not get to its end";
            EXPECT_EQ(currentGlobals->radius, finalRadius);
            EXPECT_FALSE(previewState.needsUpdate) << "the update came back when idle";
            ASSERT_GT(displays.size(), displaysBefore);
            EXPECT_TRUE(displays.back().colour.pixels == engineFor(finalRadius))
                << "the view shown is the engine's result for the values in force";
            if (c.typed) {
                for (size_t i = displaysBefore; i < displays.size(); ++i) {
                    EXPECT_FALSE(displays[i].colour.pixels == engineFor(8.0f))
                        << "display " << i << " finished the run that the typing overtook";
                }
            }
            dialogtest::Click(GetDlgItem(idle.dialog, cancelItem));
        });

    EXPECT_EQ(session.RunWithDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
    previewEngineStopAsk = counter.original;
    AskCounter::current = nullptr;
    DestroyWindow(mainWindow);
    previewState = PreviewStateAtLoad();
    PluginTestReset();
}

INSTANTIATE_TEST_SUITE_P(Inputs, PreviewInterrupt,
                         testing::Values(InterruptCase{"TypedValueOnOneThread", 1, true},
                                         InterruptCase{"TypedValueOnFourThreads", 4, true},
                                         InterruptCase{"InputThatChangesNothing", 1, false},
                                         InterruptCase{"InputThatChangesNothingOnFour", 4, false}),
                         [](const testing::TestParamInfo<InterruptCase>& info) {
                             return std::string(info.param.name);
                         });

// How the user ends the dialog while its preview filters.
struct EndCase {
    const char* name;
    void (*end)(HWND dialog);
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class PreviewEnd : public testing::TestWithParam<EndCase> {};

TEST_P(PreviewEnd, TheDialogEndedDuringAnUpdateDoesNoMorePreviewWork) {
    PluginTestReset();
    DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
    previewState = PreviewStateAtLoad();
    RunSetup setup;
    setup.source = NoisyImage(areaWidth, areaHeight, 3, 53);
    setup.engineThreads = 2;
    RecordedSession session(&ENTRYPOINT);
    session.Configure(std::move(setup));
    HWND mainWindow = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 100, 100, 600, 400,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    session.WindowInfo().mainWindow = mainWindow;
    size_t displays = 0;
    veltane::host::DisplayWatch watch([&](const DisplayCall&) -> int16_t {
        ++displays;
        AskCounter& counter = *AskCounter::current;
        if (counter.asks > 0) {
            counter.runs.push_back(counter.asks);
            counter.asks = 0;
        }
        return 0;
    });
    session.Attach(watch);
    AskCounter counter;
    AskCounter::current = &counter;
    previewEngineStopAsk = AskCounter::Ask;
    // What the preview had done when the user ended the dialog.
    size_t displaysAtEnd = 0;
    size_t requestsAtEnd = 0;
    size_t runsAtEnd = 0;

    dialogtest::IdleScript script;
    script.Then([&](const dialogtest::Idle& idle) {
        UpdateWindow(GetDlgItem(idle.dialog, previewControlItem));
        ASSERT_FALSE(previewState.needsUpdate);
        HWND radius = GetDlgItem(idle.dialog, radiusFieldItem);
        counter.postInput = [&, dialog = idle.dialog] {
            displaysAtEnd = displays;
            requestsAtEnd = session.Log().AdvanceStateRequests().size();
            runsAtEnd = counter.runs.size();
            GetParam().end(dialog);
        };
        dialogtest::FocusItem(idle.dialog, radiusFieldItem);
        dialogtest::ClearField(radius);
        dialogtest::TypeText(radius, "9");
    });

    EXPECT_EQ(session.RunWithDialog(), userCancelledError);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(counter.stoppedAt, inputAtAsk) << "the run stopped where the user ended the dialog";
    EXPECT_EQ(counter.asks, inputAtAsk) << "no engine run after the end";
    EXPECT_EQ(counter.runs.size(), runsAtEnd);
    EXPECT_EQ(displays, displaysAtEnd) << "no display after the end";
    EXPECT_EQ(session.Log().AdvanceStateRequests().size(), requestsAtEnd) << "no request after the end";
    EXPECT_EQ(previewState.kept.unfiltered, nullptr) << "the kept delivery went with the dialog";
    EXPECT_EQ(previewState.imageBuffer, nullptr);
    previewEngineStopAsk = counter.original;
    AskCounter::current = nullptr;
    DestroyWindow(mainWindow);
    previewState = PreviewStateAtLoad();
    PluginTestReset();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PreviewEnd,
    testing::Values(EndCase{"Escape",
                            [](HWND dialog) {
                                dialogtest::PressKey(GetDlgItem(dialog, radiusFieldItem),
                                                     VK_ESCAPE);
                            }},
                    EndCase{"CancelButton",
                            [](HWND dialog) { dialogtest::Click(GetDlgItem(dialog, cancelItem)); }},
                    EndCase{"CloseBox",
                            [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace preview_testing
