// How soon the parameter dialog answers input while its preview works on a large image: the
// shipped module under Wine through the host core, on an 8000 x 6000 noisy image zoomed out to
// the whole of it, at Low and at High. After each change of Radius the preview fetches and
// filters the whole image at full resolution, from its kept copy of the host's delivery while the
// view stays put; a digit typed into the field at a chosen moment of that work is timed from its
// posting to the moment the dialog's loop takes it, and Escape the same way. The first update
// after a zoom asks the host for the view again: a digit typed as that request begins is timed
// too. Prints each latency beside the 100 ms goal, and the time the host served during the
// update (its full-resolution request, which the module cannot interrupt).
//
//     preview_latency_timing.exe [VELDRAN.KRF] [WIDTH HEIGHT]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "contract/DisplayPixelMap.h"
#include "host/core/CallTimer.h"
#include "host/core/FilterModule.h"
#include "host/core/HostSession.h"
#include "host/core/SessionObserver.h"
#include "preview/tests/NoisyImage.h"
#include "ui/DialogItems.h"

namespace {

using veltane::host::DisplayCall;
using veltane::host::FilterModule;
using veltane::host::HostSession;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What the dialog's thread reports to the driver thread.
struct Events {
    std::mutex lock;
    std::condition_variable changed;
    int32_t displays = 0;
    HWND dialog = nullptr;
    Clock::time_point lastDisplay;
    std::vector<double> servingAt; // the host's serving time at each display, in ms
    std::atomic<bool> probeSeen{false};
    Clock::time_point probeTaken;
};

Events events;
HHOOK probeHook = nullptr;
constexpr WPARAM probeDigit = '7';

// The dialog's loop takes the probe digit: the dialog answers.
LRESULT CALLBACK ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    const bool probe = (msg->message == WM_CHAR && msg->wParam == probeDigit) ||
                       (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE);
    if (code == HC_ACTION && wParam == PM_REMOVE && probe && !events.probeSeen.load()) {
        events.probeTaken = Clock::now();
        events.probeSeen.store(true);
        events.changed.notify_all();
    }
    return CallNextHookEx(probeHook, code, wParam, lParam);
}

int32_t WaitForDisplays(int32_t count) {
    std::unique_lock<std::mutex> guard(events.lock);
    events.changed.wait(guard, [&] { return events.displays >= count; });
    return events.displays;
}

// Waits until no display came for `quiet`: the preview is idle.
void WaitUntilIdle(std::chrono::milliseconds quiet) {
    for (;;) {
        int32_t seen = 0;
        {
            std::lock_guard<std::mutex> guard(events.lock);
            seen = events.displays;
        }
        std::this_thread::sleep_for(quiet);
        std::lock_guard<std::mutex> guard(events.lock);
        if (events.displays == seen) {
            return;
        }
    }
}

void PostChar(HWND window, WPARAM c) {
    PostMessageA(window, WM_CHAR, c, 1);
}

struct Probe {
    const char* what;
    double delayMs;
    double latencyMs;
    double requestMs;
};

void PostClick(HWND dialog, int item) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, item)));
}

// Starts an update with `start`, then types the probe digit `delay` after the update's unfiltered
// view. The host's serving is counted from that view to the display after the answer: the
// full-resolution request of the update, when it made one.
Probe ProbeOnce(HWND dialog, const char* what, double delayMs, const std::function<void()>& start) {
    HWND field = GetDlgItem(dialog, radiusFieldItem);
    WaitUntilIdle(std::chrono::milliseconds(1500));
    const int32_t before = events.displays;
    events.probeSeen.store(false);
    start();
    WaitForDisplays(before + 1); // the update's unfiltered view
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));
    const Clock::time_point posted = Clock::now();
    PostChar(field, probeDigit);
    double latency = 0.0;
    {
        std::unique_lock<std::mutex> guard(events.lock);
        events.changed.wait(guard, [] { return events.probeSeen.load(); });
        latency = Milliseconds(events.probeTaken - posted);
    }
    WaitForDisplays(before + 2);
    std::lock_guard<std::mutex> guard(events.lock);
    const double served = events.servingAt[size_t(before) + 1] - events.servingAt[size_t(before)];
    return Probe{what, delayMs, latency, served};
}

void Drive(int32_t qualitySteps, std::vector<Probe>& probes, double& escapeMs,
           Clock::time_point& escapePosted) {
    WaitForDisplays(2);
    HWND dialog = events.dialog;
    // Zoomed out to the whole image: the button is disabled at the end, more clicks do nothing.
    for (int i = 0; i < 64; ++i) {
        PostClick(dialog, zoomOutItem);
    }
    HWND popup = GetDlgItem(dialog, qualityPopupItem);
    for (int32_t i = 0; i < qualitySteps; ++i) {
        PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageA(popup, WM_KEYUP, VK_DOWN, 0xC0000001);
    }
    HWND radius = GetDlgItem(dialog, radiusFieldItem);
    // Select the field's text and type a new value: the view stays put.
    const auto typeValue = [radius] {
        PostMessageA(radius, EM_SETSEL, 0, -1);
        PostChar(radius, '4');
    };
    for (double delay : {0.0, 150.0, 600.0, 1500.0}) {
        probes.push_back(ProbeOnce(dialog, "digit typed", delay, typeValue));
    }
    // In and out again: the same view, fetched again since the zoom moved off it.
    const auto zoomOut = [dialog, radius] {
        PostMessageA(radius, EM_SETSEL, 0, -1);
        PostClick(dialog, zoomOutItem);
    };
    for (double delay : {0.0, 20.0, 150.0}) {
        PostClick(dialog, zoomInItem);
        probes.push_back(ProbeOnce(dialog, "after a zoom", delay, zoomOut));
    }
    // Escape while the preview works: timed to the dialog's end by the caller.
    WaitUntilIdle(std::chrono::milliseconds(1500));
    const int32_t before = events.displays;
    HWND field = GetDlgItem(dialog, radiusFieldItem);
    PostMessageA(field, EM_SETSEL, 0, -1);
    PostChar(field, '5');
    WaitForDisplays(before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    events.probeSeen.store(false);
    escapePosted = Clock::now();
    PostMessageA(field, WM_KEYDOWN, VK_ESCAPE, 1);
    std::unique_lock<std::mutex> guard(events.lock);
    events.changed.wait(guard, [] { return events.probeSeen.load(); });
    escapeMs = Milliseconds(events.probeTaken - escapePosted);
}

void RunLevel(const FilterModule& module, HWND owner, const char* name, int32_t qualitySteps,
              int32_t width, int32_t height) {
    HostSession session(module);
    veltane::host::RunSetup setup;
    setup.source = preview_testing_images::NoisyImage(width, height, 3, 5);
    setup.memoryLimit = 1024 * 1024 * 1024; // what the host program offers on a large machine
    session.Configure(std::move(setup));
    session.WindowInfo().mainWindow = owner;
    {
        std::lock_guard<std::mutex> guard(events.lock);
        events.displays = 0;
        events.dialog = nullptr;
        events.servingAt.clear();
    }
    veltane::host::CallTimer timer;
    session.Attach(timer);
    veltane::host::DisplayWatch watch([&](const DisplayCall& call) -> int16_t {
        std::lock_guard<std::mutex> guard(events.lock);
        events.servingAt.push_back(1000.0 * timer.Times().serving);
        events.dialog = GetAncestor(WindowFromDC(static_cast<HDC>(call.deviceContext)), GA_ROOT);
        ++events.displays;
        events.lastDisplay = Clock::now();
        events.changed.notify_all();
        return 0;
    });
    session.Attach(watch);
    std::vector<Probe> probes;
    double escapeMs = 0.0;
    Clock::time_point escapePosted;
    std::thread driver(Drive, qualitySteps, std::ref(probes), std::ref(escapeMs),
                       std::ref(escapePosted));
    session.RunWithDialog();
    const Clock::time_point ended = Clock::now();
    driver.join();
    std::printf("\n%s, %d x %d zoomed out to the whole image:\n", name, width, height);
    std::printf("  %-34s %10s %14s %6s\n", "digit typed", "answer ms", "host req ms", "goal");
    for (const Probe& probe : probes) {
        char when[64];
        std::snprintf(when, sizeof when, "%s, %.0f ms in", probe.what, probe.delayMs);
        std::printf("  %-34s %10.1f %14.1f %6s\n", when, probe.latencyMs, probe.requestMs,
                    probe.latencyMs <= 100.0 ? "met" : "MISSED");
    }
    std::printf("  %-34s %10.1f %14s %6s\n", "Escape 300 ms into the update", escapeMs, "",
                escapeMs <= 100.0 ? "met" : "MISSED");
    // On a display without a window manager Wine waits up to 2 s for one to withdraw the hidden
    // dialog (in EndDialog, whatever the dialog did), so this one is telling only on a desktop.
    std::printf("  %-34s %10.1f\n", "  and the dialog gone after",
                Milliseconds(ended - escapePosted));
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = std::filesystem::path(argv[0]).parent_path();
    const std::filesystem::path file = argc > 1 ? argv[1] : folder / "VELDRAN.KRF";
    const int32_t width = argc > 3 ? std::atoi(argv[2]) : 8000;
    const int32_t height = argc > 3 ? std::atoi(argv[3]) : 6000;
    FilterModule module = FilterModule::Load(file, "ENTRYPOINT");
    HWND owner = CreateWindowA("STATIC", "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    probeHook = SetWindowsHookExA(WH_GETMESSAGE, ProbeHook, nullptr, GetCurrentThreadId());
    RunLevel(module, owner, "Low", 0, width, height);
    RunLevel(module, owner, "High", 2, width, height);
    UnhookWindowsHookEx(probeHook);
    DestroyWindow(owner);
    return 0;
}
