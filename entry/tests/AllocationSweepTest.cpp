// Every allocation of each sequence a host runs, failed in turn: for N = 1, 2, ... up to the
// number of allocations a clean run of the sequence makes, the first N - 1 succeed and every later
// one fails, for the utility library's blocks and, apart, for the module's own standard-allocator
// use. Each time the sequence must end with 0 or out of memory, leave the host's image either
// untouched or wholly right, and leave nothing behind: no block or handle, no window-system
// object in the module's ledger, no window of the thread, none of the module's window classes.
// The same sequence then runs clean and gives the right pixels.
//
// The module is linked into this program, so that its ledger and its allocator switch can be
// read; the dialog is driven from its own loop. Each sequence's sweep is split into parts that
// take every `parts`-th N, so that ctest runs them side by side and the split stays whole
// however many allocations the sequence comes to make.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "contract/EntryPoint.h"
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/tests/IdleScript.h"
#include "engine/tests/EngineTestSupport.h"
#include "host/core/tests/RecordedSession.h"
#include "hostlib/PluginTestControl.h"
#include "state/ModuleInstance.h"
#include "state/ModuleMemory.h"
#include "state/ModuleState.h"
#include "state/OperatingSystemFlags.h"
#include "state/PreviewState.h"
#include "ui/DialogItems.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

using dialogtest::Idle;
using veltane::host::Image8;
using veltane::host::RecordedSession;

constexpr int32_t memoryLimit = 16 * 1024 * 1024;
constexpr int32_t pictureWidth = 32;
constexpr int32_t pictureHeight = 20;
constexpr int32_t engineThreads = 2; // so that the threads' storage is allocated too
// Where the user drags the sliders, and the values they stand for.
constexpr int16_t dialogRadiusPosition = 60;
constexpr float dialogRadius = 6.0f;
constexpr int16_t dialogThresholdPosition = 400;
constexpr float dialogThreshold = 40.0f;
// What the replay's descriptor records.
constexpr float replayRadius = 3.0f;
constexpr float replayThreshold = 25.0f;

enum class Sequence { firstUseWithDialog, replay, aboutBox };
enum class Allocator { utilityLibrary, moduleOwn };

// Two flat halves under noise, so that there is an edge to keep and texture to smooth.
Image8 Picture() {
    Image8 image(pictureWidth, pictureHeight, 3);
    uint32_t noise = 2024;
    for (int32_t y = 0; y < pictureHeight; ++y) {
        for (int32_t x = 0; x < pictureWidth; ++x) {
            for (int32_t p = 0; p < 3; ++p) {
                noise = noise * 1103515245u + 12345u;
                image.At(x, y, p) = uint8_t((x < pictureWidth / 2 ? 40 : 200) + (noise >> 16) % 32);
            }
        }
    }
    return image;
}

// The plain reference engine over the whole picture, with the budget a run gets.
Image8 ReferenceResult(const Image8& picture, float radius, float threshold) {
    TestImage image = MakeImage(picture.height, picture.width, picture.planes);
    std::copy(picture.pixels.begin(), picture.pixels.end(), image.pixels.begin());
    ::RunSetup setup;
    setup.radius = radius;
    setup.threshold = threshold;
    setup.bufferBudget = memoryLimit / 4;
    const RunRecord run = RunEngine(false, image, setup);
    EXPECT_EQ(run.result, 0);
    Image8 result(picture.width, picture.height, picture.planes);
    std::copy(run.output.pixels.begin(), run.output.pixels.end(), result.pixels.begin());
    return result;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM found) {
    reinterpret_cast<std::set<HWND>*>(found)->insert(window);
    return TRUE;
}

std::set<HWND> ThreadWindows() {
    std::set<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool ClassExists(const char* name) {
    WNDCLASSEXA found{};
    found.cbSize = sizeof found;
    return GetClassInfoExA(moduleInstance, name, &found) != 0;
}

struct Leftovers {
    int32_t pointers = 0;
    int32_t handles = 0;
    int32_t badReleases = 0;
    int32_t moduleBlocks = 0;
    WindowObjectLedger ledger{};
    std::set<HWND> windows;
    bool previewClass = false;
    bool sliderClass = false;
};

Leftovers Now() {
    Leftovers now;
    PluginTestLiveBlocks(&now.pointers, &now.handles);
    now.badReleases = PluginTestBadReleases();
    ModuleTestAllocationCounts(nullptr, &now.moduleBlocks);
    now.ledger = Module().windowObjects;
    now.windows = ThreadWindows();
    now.previewClass = ClassExists("Preview");
    now.sliderClass = ClassExists("PluginSlider");
    return now;
}

const char* const kindNames[windowObjectKinds] = {"brush", "font", "pen", "hook", "class", "timer"};

void ExpectNothingLeft(const Leftovers& before, const std::string& what) {
    const Leftovers after = Now();
    EXPECT_EQ(after.pointers, before.pointers) << what << ": fixed blocks left";
    EXPECT_EQ(after.handles, before.handles) << what << ": handles left";
    EXPECT_EQ(after.badReleases, before.badReleases) << what << ": releases of unknown blocks";
    EXPECT_EQ(after.moduleBlocks, 0) << what << ": the module's own blocks left";
    for (int32_t kind = 0; kind < windowObjectKinds; ++kind) {
        EXPECT_EQ(after.ledger.live[kind], 0) << what << ": a " << kindNames[kind] << " left";
        EXPECT_EQ(after.ledger.refusedReleases[kind], before.ledger.refusedReleases[kind])
            << what << ": the system refused to release a " << kindNames[kind];
    }
    EXPECT_EQ(after.windows, before.windows) << what << ": windows of the thread left";
    EXPECT_FALSE(after.previewClass) << what << ": the preview's class is still registered";
    EXPECT_FALSE(after.sliderClass) << what << ": the slider class is still registered";
}

// Confirms a box that is idle in place of the parameter dialog (a warning); true if there was one.
bool ConfirmOtherBox(const Idle& idle) {
    if (GetDlgItem(idle.dialog, previewControlItem) != nullptr) {
        return false;
    }
    PostMessageA(idle.dialog, WM_COMMAND, IDOK, 0);
    return true;
}

// A button's command, posted to the dialog as the button sends it when clicked: a posted click
// needs the mouse capture, which a window of this program can only have in the foreground, and
// the sweep's parts run side by side.
void PressButton(HWND dialog, int item) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, item)));
}

// The preview's zoom level, in percent.
int32_t ShownZoom() {
    return previewState.magnification * 100 / previewState.reduction;
}

// The preview has shown the view it was asked for, or has gone off for good.
bool PreviewSettled() {
    const PreviewState& state = previewState;
    return !state.previewEnabled || (!state.setupPending && !state.needsUpdate);
}

int32_t firstZoom = 0;
int32_t idlesWaited = 0;
// The module's ledger as the dialog's first idle moment found it: a control, so that an empty
// ledger at the end means objects released, not objects never entered.
WindowObjectLedger ledgerInDialog{};

// A wait that does not end is a failure, not a hang: the preview's state is reported and the
// dialog closed.
bool WaitedTooLong(const Idle& idle, const char* what) {
    if (++idlesWaited < 20000) {
        return false;
    }
    const PreviewState& state = previewState;
    ADD_FAILURE() << "still waiting for " << what << ": enabled " << state.previewEnabled
                  << ", setup pending " << state.setupPending << ", needs update "
                  << state.needsUpdate << ", deferred " << state.updateDeferred << ", zoom "
                  << ShownZoom() << " (first " << firstZoom << ")";
    PostMessageA(idle.dialog, WM_CLOSE, 0, 0);
    return true;
}

// A slider dragged to `position` and let go: the change ends.
void MoveSlider(HWND dialog, int slider, int16_t position) {
    PostMessageA(dialog, Module().sliderMessage, slider,
                 MAKELPARAM(uint16_t(position), SliderChangeEnded));
}

// First use with the dialog: the preview shown at its first zoom level and one step in, the
// Radius then the Threshold slider moved, each change shown, OK.
void ScriptTheDialog(dialogtest::IdleScript& script) {
    idlesWaited = 0;
    script
        .Until([](const Idle& idle) {
            if (ConfirmOtherBox(idle)) {
                return false;
            }
            if (!PreviewSettled()) {
                return WaitedTooLong(idle, "the first view");
            }
            idlesWaited = 0;
            firstZoom = ShownZoom();
            ledgerInDialog = Module().windowObjects;
            PressButton(idle.dialog, zoomInItem);
            return true;
        })
        .Until([](const Idle& idle) {
            if (ConfirmOtherBox(idle)) {
                return false;
            }
            if (!PreviewSettled() || (previewState.previewEnabled && ShownZoom() == firstZoom)) {
                return WaitedTooLong(idle, "the view one step in");
            }
            idlesWaited = 0;
            MoveSlider(idle.dialog, radiusSliderItem, dialogRadiusPosition);
            return true;
        })
        .Until([](const Idle& idle) {
            if (ConfirmOtherBox(idle)) {
                return false;
            }
            if (!PreviewSettled()) {
                return WaitedTooLong(idle, "the view after the Radius");
            }
            // A second change in the unmoved view: the preview filters what it kept of the
            // host's delivery.
            idlesWaited = 0;
            MoveSlider(idle.dialog, thresholdSliderItem, dialogThresholdPosition);
            return true;
        })
        .Until([](const Idle& idle) {
            if (ConfirmOtherBox(idle)) {
                return false;
            }
            if (!PreviewSettled()) {
                return WaitedTooLong(idle, "the view after the Threshold");
            }
            PressButton(idle.dialog, okItem);
            return true;
        })
        .Until([](const Idle& idle) {
            if (!ConfirmOtherBox(idle)) {
                ADD_FAILURE() << "OK did not end the dialog";
                PostMessageA(idle.dialog, WM_CLOSE, 0, 0);
            }
            return false;
        });
}

HWND HostWindow() {
    static HWND window = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VeltaneSweepHost";
        RegisterClassA(&windowClass);
        return CreateWindowA("VeltaneSweepHost", "Sweep host", WS_OVERLAPPEDWINDOW, 100, 100, 800,
                             600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }();
    return window;
}

struct Outcome {
    int16_t result = 0;
    Image8 output;
};

// One whole sequence in a fresh session, which is gone (and has released what it holds) when
// this returns.
Outcome RunSequence(Sequence sequence, const Image8& picture) {
    auto session = std::make_unique<RecordedSession>(&ENTRYPOINT);
    veltane::host::RunSetup setup;
    setup.source = picture;
    setup.memoryLimit = memoryLimit;
    setup.engineThreads = engineThreads;
    session->Configure(setup);
    session->WindowInfo().mainWindow = HostWindow();
    Outcome outcome;
    switch (sequence) {
    case Sequence::firstUseWithDialog: {
        dialogtest::IdleScript script;
        ScriptTheDialog(script);
        outcome.result = session->RunWithDialog();
        break;
    }
    case Sequence::replay: {
        veltane::host::Descriptor recorded;
        recorded.AddDouble(radiusKey, double(replayRadius))
            .AddDouble(thresholdKey, double(replayThreshold))
            .AddEnum(qualityKey, qualityKey, FourCharCode("VQLw"))
            .AddEnum(modeKey, modeKey, FourCharCode("VMNr"));
        session->SetPlayInfo(0);
        session->SetInputDescriptor(recorded);
        outcome.result = session->RunReplay();
        break;
    }
    case Sequence::aboutBox: {
        dialogtest::IdleScript script;
        script.Then([](const Idle& idle) {
            ledgerInDialog = Module().windowObjects;
            PostMessageA(idle.dialog, WM_LBUTTONDOWN, 0, 0);
        });
        outcome.result = session->About();
        break;
    }
    }
    outcome.output = session->Output();
    session.reset();
    return outcome;
}

// Arms the allocator to let `successes` allocations through (negative: all).
void LetThrough(Allocator allocator, int32_t successes) {
    PluginTestReset();
    ModuleTestFailAllocationsAfter(-1);
    if (allocator == Allocator::utilityLibrary) {
        PluginTestFailAllocationsAfter(successes);
    } else {
        ModuleTestFailAllocationsAfter(successes);
    }
}

int32_t Attempts(Allocator allocator) {
    int32_t attempts = 0;
    if (allocator == Allocator::utilityLibrary) {
        PluginTestAllocationCounts(&attempts, nullptr);
    } else {
        ModuleTestAllocationCounts(&attempts, nullptr);
    }
    return attempts;
}

struct SweepPart {
    const char* name;
    Sequence sequence;
    Allocator allocator;
    int32_t part;  // this part runs N = part, part + parts, part + 2 * parts, ...
    int32_t parts; // from 1
};

class AllocationSweep : public testing::TestWithParam<SweepPart> {
protected:
    void SetUp() override {
        DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
        HostWindow();
    }
    void TearDown() override {
        PluginTestReset();
        ModuleTestFailAllocationsAfter(-1);
    }

    Image8 picture = Picture();
};

int32_t LiveInDialog(WindowObjectKind kind) {
    return ledgerInDialog.live[static_cast<int32_t>(kind)];
}

// What the clean run's dialog had alive: its hook, the preview's class and timer and the zoom
// button's font (Windows version 4 and later); the about box its background brush.
void ExpectLedgerInUse(Sequence sequence) {
    if (sequence == Sequence::firstUseWithDialog) {
        EXPECT_EQ(LiveInDialog(WindowObjectKind::hook), 1);
        EXPECT_EQ(LiveInDialog(WindowObjectKind::windowClass), 1);
        EXPECT_EQ(LiveInDialog(WindowObjectKind::timer), 1);
        EXPECT_EQ(LiveInDialog(WindowObjectKind::font), isVersion4OrLater ? 1 : 0);
    } else if (sequence == Sequence::aboutBox) {
        EXPECT_EQ(LiveInDialog(WindowObjectKind::brush), 1);
    }
}

Image8 Expected(Sequence sequence, const Image8& picture) {
    switch (sequence) {
    case Sequence::firstUseWithDialog:
        return ReferenceResult(picture, dialogRadius, dialogThreshold);
    case Sequence::replay:
        return ReferenceResult(picture, replayRadius, replayThreshold);
    case Sequence::aboutBox:
        break;
    }
    return picture;
}

TEST_P(AllocationSweep, EndsCleanlyAtEveryFailure) {
    const SweepPart& p = GetParam();
    const Image8 expected = Expected(p.sequence, picture);
    const Image8 replayed = Expected(Sequence::replay, picture);
    ASSERT_NE(replayed, picture) << "a control: the filter changes the picture";

    // A clean run first: its result, and how many allocations the sweep must fail in turn.
    const Leftovers before = Now();
    previewState = PreviewStateAtLoad();
    LetThrough(p.allocator, -1);
    const Outcome clean = RunSequence(p.sequence, picture);
    const int32_t allocations = Attempts(p.allocator);
    ASSERT_EQ(clean.result, 0);
    ASSERT_EQ(clean.output, expected);
    ExpectNothingLeft(before, "the clean run");
    ExpectLedgerInUse(p.sequence);
    if (p.sequence == Sequence::aboutBox && p.allocator == Allocator::moduleOwn) {
        EXPECT_EQ(allocations, 0) << "the about box runs no engine";
        return;
    }
    ASSERT_GT(allocations, 0);
    RecordProperty("Allocations", allocations);
    std::printf("%s: %d allocations\n", p.name, int(allocations));

    for (int32_t n = p.part; n <= allocations && !HasFailure(); n += p.parts) {
        const std::string what =
            "failing from allocation " + std::to_string(n) + " of " + std::to_string(allocations);
        previewState = PreviewStateAtLoad(); // a module freshly loaded for each N
        LetThrough(p.allocator, n - 1);
        const Outcome failed = RunSequence(p.sequence, picture);
        EXPECT_TRUE(failed.result == 0 || failed.result == outOfMemoryError)
            << what << ": the result is " << failed.result;
        // Success is the whole result (the preview may have gone off on the way); a failure
        // leaves the image untouched.
        if (failed.result == 0) {
            EXPECT_EQ(failed.output, expected) << what << ": a run that succeeded";
        } else {
            EXPECT_EQ(failed.output, picture) << what << ": a failed run changed the image";
        }
        ExpectNothingLeft(before, what);

        // The module goes on working: a replay at once (the whole sequence again closes the
        // part, below, since a dialog costs the window system far more than a replay).
        LetThrough(p.allocator, -1);
        const Outcome next = RunSequence(Sequence::replay, picture);
        EXPECT_EQ(next.result, 0) << what << ": the next run";
        EXPECT_EQ(next.output, replayed) << what << ": the next run's pixels";
        ExpectNothingLeft(before, what + ", then the next run");
    }

    LetThrough(p.allocator, -1);
    const Outcome last = RunSequence(p.sequence, picture);
    EXPECT_EQ(last.result, 0) << "the sequence after the failures";
    EXPECT_EQ(last.output, expected) << "the sequence after the failures: its pixels";
    ExpectNothingLeft(before, "the sequence after the failures");
}

std::vector<SweepPart> Parts(const char* name, Sequence sequence, Allocator allocator,
                             int32_t parts) {
    std::vector<SweepPart> all;
    for (int32_t part = 1; part <= parts; ++part) {
        all.push_back({name, sequence, allocator, part, parts});
    }
    return all;
}

// The parts of each sweep: enough that a part stays well inside the suite's minute on a loaded
// machine. The module's own allocations are the engine's working rows, a few hundred per run.
std::vector<SweepPart> AllParts() {
    std::vector<SweepPart> all;
    for (const auto& group :
         {Parts("FirstUseWithDialog_Library", Sequence::firstUseWithDialog,
                Allocator::utilityLibrary, 2),
          Parts("FirstUseWithDialog_Module", Sequence::firstUseWithDialog, Allocator::moduleOwn,
                12),
          Parts("Replay_Library", Sequence::replay, Allocator::utilityLibrary, 1),
          Parts("Replay_Module", Sequence::replay, Allocator::moduleOwn, 4),
          Parts("AboutBox_Library", Sequence::aboutBox, Allocator::utilityLibrary, 1),
          Parts("AboutBox_Module", Sequence::aboutBox, Allocator::moduleOwn, 1)}) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Sequences, AllocationSweep, testing::ValuesIn(AllParts()),
                         [](const testing::TestParamInfo<SweepPart>& info) {
                             return std::string(info.param.name) + "_Part" +
                                    std::to_string(info.param.part) + "of" +
                                    std::to_string(info.param.parts);
                         });

} // namespace
