// The engine's threads: what happens when the host cannot start them and when the budget has no
// room for them. The results never change; only the number of threads does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>

#if defined(__linux__)
#include <dirent.h>
#include <unistd.h>
#endif

#include "engine/EngineSeam.h"
#include "engine/tests/EngineTestSupport.h"
#include "engine/tests/KernelTestSupport.h"

namespace {

void ExpectSameResult(const RunRecord& fast, const RunRecord& plain, const std::string& what) {
    EXPECT_EQ(fast.result, plain.result) << what;
    EXPECT_TRUE(fast.output.pixels == plain.output.pixels) << what;
    EXPECT_EQ(SourceRowsAsked(fast), SourceRowsAsked(plain)) << what;
    EXPECT_EQ(DestRowsAsked(fast), DestRowsAsked(plain)) << what;
    EXPECT_FALSE(fast.calledOffCaller) << what;
    EXPECT_EQ(fast.progress, plain.progress) << what;
    EXPECT_EQ(fast.leaked, 0) << what;
    EXPECT_EQ(fast.threadsJoined, fast.threadsStarted) << what;
}

// Work rows are the only allocations of 2 x width bytes.
int64_t WorkRowAllocations(const RunRecord& run, int32_t width) {
    return std::count(run.allocationSizes.begin(), run.allocationSizes.end(),
                      static_cast<size_t>(2 * width));
}

TEST(EngineThreads, RefusedThreadsLeaveTheRunToTheOnesThatStarted) {
    std::mt19937 random(3);
    const TestImage image = MakeRandomImage(random, 150, 120, 3);
    RunSetup setup;
    setup.quality = 15;
    setup.bufferBudget = BudgetForBandHeight(60, image.width, 3, setup.radius) + 8000000;
    const RunRecord plain = RunEngine(false, image, setup);
    setup.threads = 7;
    for (const KernelUnderTest& kernel : EngineKernels()) {
        const KernelChoiceScope choice(kernel);
        for (int32_t failFrom : {1, 2, 3, 5}) {
            setup.failThreadFrom = failFrom;
            const RunRecord run = RunEngine(true, image, setup);
            const std::string what =
                std::string(kernel.name) + ", refused from thread " + std::to_string(failFrom);
            ExpectSameResult(run, plain, what);
            // The plain sweeps cannot share a plane: one thread per plane at most.
            const int32_t asked = kernel.choice != relaxKernelPortable ? 6 : 2;
            EXPECT_EQ(run.threadsStarted, std::min(failFrom - 1, asked)) << what;
        }
    }
}

TEST(EngineThreads, ThreadsThatDoNotFitTheBudgetAreNotStarted) {
    std::mt19937 random(4);
    // Host runs cap bands at 256 rows, so a budget beyond that height is left over.
    const TestImage image = MakeRandomImage(random, 300, 64, 3);
    RunSetup setup;
    setup.radius = 2.0f;
    setup.threads = 16;
    const int32_t g = 256;
    const int32_t rowsAlloc = g + 2 + 4;
    const int32_t tight = BudgetForBandHeight(g, image.width, 3, setup.radius);
    // The driver gets half of the seam's budget: room for two more stacks, then for one more
    // set of working storage and its thread as well.
    const int32_t setBytes =
        rowsAlloc * (4 * image.width + 3 * static_cast<int32_t>(sizeof(void*))) + 4 * 32768;
    // What the vector sweeps (which can share one plane among threads) and the plain ones (one
    // thread per plane) make of the room.
    struct Outcome {
        int32_t sets;    // working storage sets
        int32_t workers; // threads started
    };
    struct BudgetCase {
        int32_t extra; // bytes beyond the band plan, in the driver's half
        Outcome vector;
        Outcome plain;
    };
    const BudgetCase cases[] = {
        {0, {1, 0}, {1, 0}},
        {2 * engineWorkerStackBytes + 1000, {1, 2}, {1, 0}},
        {setBytes + engineWorkerStackBytes + 1000, {1, 4}, {2, 1}},
    };
    for (const BudgetCase& c : cases) {
        setup.bufferBudget = tight + 2 * c.extra;
        setup.threads = 1;
        const RunRecord plain = RunEngine(true, image, setup);
        ASSERT_EQ(plain.threadsStarted, 0);
        ASSERT_EQ(WorkRowAllocations(plain, image.width), rowsAlloc);
        setup.threads = 16;
        for (const KernelUnderTest& kernel : EngineKernels()) {
            const KernelChoiceScope choice(kernel);
            const Outcome expected = kernel.choice != relaxKernelPortable ? c.vector : c.plain;
            const RunRecord run = RunEngine(true, image, setup);
            const std::string what =
                std::string(kernel.name) + ", " + std::to_string(c.extra) + " bytes to spare";
            ExpectSameResult(run, plain, what);
            EXPECT_EQ(run.threadsStarted, expected.workers) << what;
            EXPECT_EQ(WorkRowAllocations(run, image.width), rowsAlloc * expected.sets) << what;
        }
    }
}

#if defined(__linux__)
// Times each thread of the process but the caller's gave the processor up or had it taken, by
// thread id, as the kernel counts them.
std::map<std::string, int64_t> SwitchesOfOtherThreads() {
    std::map<std::string, int64_t> switches;
    const std::string caller = std::to_string(gettid());
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return switches;
    }
    while (const dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == ".." || id == caller) {
            continue;
        }
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.find("ctxt_switches:") != std::string::npos) {
                switches[id] += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    closedir(tasks);
    return switches;
}
#endif

// While the host keeps the caller's thread (writing the last band to a slow disk, say), the
// workers have nothing left to do: they sleep until they are told to end instead of waking again
// and again to look for work: threads of bands smoothed at once, and, with room for one band
// only, crew members waiting for a pass.
TEST(EngineThreads, WorkersSleepWhileTheHostKeepsTheCaller) {
#if !defined(__linux__)
    GTEST_SKIP() << "the thread counters are Linux's";
#else
    struct SleepCase {
        const char* name;
        int32_t planes;
        int32_t threads;
        int32_t stacksToSpare; // room beside one band in the driver's half; 0: a roomy budget
        int32_t workers;
    };
    const SleepCase cases[] = {
        {"bands at once", 3, 3, 0, 2},
        {"bands at once, one plane", 1, 4, 0, 1},
        {"crew members", 1, 4, 3, 3},
    };
    for (const SleepCase& c : cases) {
        std::mt19937 random(5);
        // Two bands of 256 rows.
        const TestImage image = MakeRandomImage(random, 300, 64, c.planes);
        RunSetup setup;
        setup.threads = c.threads;
        if (c.stacksToSpare > 0) {
            setup.bufferBudget = BudgetForBandHeight(256, image.width, c.planes, setup.radius) +
                                 2 * (c.stacksToSpare * engineWorkerStackBytes + 1000);
        }
        int64_t mostSwitches = -1;
        size_t workersSeen = 0;
        setup.serving = [&](const BandRequest& request) {
            if (request.destBottom != image.height) {
                return;
            }
            const std::map<std::string, int64_t> before = SwitchesOfOtherThreads();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::map<std::string, int64_t> after = SwitchesOfOtherThreads();
            for (const auto& [id, count] : after) {
                const auto earlier = before.find(id);
                if (earlier != before.end()) {
                    mostSwitches = std::max(mostSwitches, count - earlier->second);
                    ++workersSeen;
                }
            }
        };
        const RunRecord run = RunEngine(true, image, setup);
        EXPECT_EQ(run.result, 0) << c.name;
        EXPECT_EQ(run.threadsStarted, c.workers) << c.name;
        EXPECT_EQ(DestRowsAsked(run).size(), 2u) << c.name;
        EXPECT_GE(workersSeen, static_cast<size_t>(c.workers)) << c.name;
        // One switch to fall asleep after the last band, and a little room for the kernel's own.
        EXPECT_LE(mostSwitches, 3) << c.name;
    }
#endif
}

} // namespace
