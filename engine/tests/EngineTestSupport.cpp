/*
 * Runs the engine against an in-process host and gathers what happened into one record. RunEngine
 * copies the setup into a TestHost, wires that host's callbacks into a seam, calls either the fast
 * or the reference engine, then copies the host's counters and output out. The callbacks share the
 * host through the context pointer; those that serve, report, tick, blink or ask also note whether
 * they ran on another thread than the one that built the host. A served destination band reaches
 * the output only at the next request or at the final Commit, so the output is complete only after
 * both.
 */
#include "engine/tests/EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/BandDriver.h"
#include "engine/reference/ReferenceEngine.h"

// A negative height or width gives an empty pixel buffer, though the fields keep the values passed
// in. Rows are packed without padding: height 2, width 4 and 3 planes give a stride of 12 and 24
// bytes.
TestImage MakeImage(int32_t height, int32_t width, int32_t planes, uint8_t fill) {
    TestImage image;
    image.height = height;
    image.width = width;
    image.planes = planes;
    image.stride = width * planes;
    image.pixels.assign(static_cast<size_t>(std::max(height, 0)) * std::max(image.stride, 0), fill);
    return image;
}

// Each plane draws its own pattern, levels and noise, so planes of one image can differ in kind.
// The number of draws depends on the pattern and the size, so a change here shifts every later
// image made from the same generator.
TestImage MakeRandomImage(std::mt19937& random, int32_t height, int32_t width, int32_t planes) {
    TestImage image = MakeImage(height, width, planes);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pattern(0, 4);
    std::uniform_int_distribution<int> noiseOf(0, 60);
    for (int32_t c = 0; c < planes; ++c) {
        const int kind = pattern(random);
        const int base = byte(random);
        const int other = byte(random);
        // Kind 4 is a flat level under noise of up to 255 either way, and kind 0 the same with at
        // most 60.
        const int noise = kind == 4 ? 255 : noiseOf(random);
        // The inner max keeps the modulo from dividing by zero when the width is 0.
        const int split = height > 0 ? byte(random) % std::max(width, 1) : 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                int value = base;
                switch (kind) {
                case 1: // a step
                    // The edge slants one column left every two rows: with split 10, row 0 has
                    // base up to column 9 and row 4 up to column 7.
                    value = x + y / 2 < split ? base : other;
                    break;
                case 2: // a ramp
                    // From base 200 to other 100 over width 50, column 25 gets 150 and the last
                    // column 102; other itself is not reached.
                    value = base + (other - base) * x / std::max(width, 1);
                    break;
                case 3: // blocks
                    value = ((x / 3 + y / 3) % 2) != 0 ? base : other;
                    break;
                default:
                    break;
                }
                if (noise > 0) {
                    value += std::uniform_int_distribution<int>(-noise, noise)(random);
                }
                // Clamped before narrowing, since 260 would otherwise wrap round to 4.
                image.At(y, x, c) = static_cast<uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
    return image;
}

// Clearing destRows at the end makes a second call do nothing, so it may be called whether or not
// a band is outstanding.
void TestHost::Commit() {
    for (int32_t i = 0; i < destRows; ++i) {
        std::memcpy(output.Row(destTop + i),
                    destBand.data() + static_cast<size_t>(i) * output.stride,
                    static_cast<size_t>(output.stride));
    }
    destRows = 0;
}

namespace {

int16_t ServeBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    TestHost* host = static_cast<TestHost*>(context);
    if (std::this_thread::get_id() != host->caller) {
        host->calledOffCaller = true;
    }
    // Must come before the buffers are replaced below, or the rows written for the previous
    // request would be lost. It also runs ahead of the failure check, so a refused request still
    // leaves the earlier bands in the output.
    host->Commit();
    host->requests.push_back(*request);
    host->liveAtRequests.push_back(host->allocator.live);
    if (host->serving) {
        host->serving(*request);
    }
    // The request is already recorded, so the failing one is counted too; the size is at least 1
    // here, so 0 never matches.
    if (host->failAtRequest == static_cast<int32_t>(host->requests.size())) {
        return host->failCode;
    }
    const TestImage& source = *host->source;
    // Requests count rows from filterTop, images from 0: with filterTop 10, requested row 26 is
    // image row 16.
    const int32_t sourceTop = request->sourceTop - host->filterTop;
    const int32_t sourceRows = request->sourceBottom - request->sourceTop;
    // The engine writes straight into the output here, so destRows stays 0 and Commit has nothing
    // to copy.
    if (host->servesInPlace) {
        delivery->sourcePixels = const_cast<uint8_t*>(source.Row(sourceTop));
        delivery->sourceRowStride = source.stride;
        delivery->destPixels = host->output.Row(request->destTop - host->filterTop);
        delivery->destRowStride = host->output.stride;
        return 0;
    }
    // Fresh buffers of exactly the requested rows, so that a write outside them is caught.
    host->sourceBand = std::vector<uint8_t>(source.Row(sourceTop),
                                            source.Row(sourceTop) +
                                                static_cast<size_t>(sourceRows) * source.stride);
    host->destTop = request->destTop - host->filterTop;
    host->destRows = request->destBottom - request->destTop;
    // Starting from source pixels means a row the engine leaves untouched is committed as source,
    // not as the output's fill.
    host->destBand = std::vector<uint8_t>(source.Row(host->destTop),
                                          source.Row(host->destTop) +
                                              static_cast<size_t>(host->destRows) * source.stride);
    delivery->sourcePixels = host->sourceBand.data();
    delivery->sourceRowStride = source.stride;
    delivery->destPixels = host->destBand.data();
    delivery->destRowStride = source.stride;
    return 0;
}

void RecordProgress(void* context, int32_t done, int32_t total) {
    TestHost* host = static_cast<TestHost*>(context);
    if (std::this_thread::get_id() != host->caller) {
        host->calledOffCaller = true;
    }
    host->progress.emplace_back(done, total);
}

// Time moves only by being asked: with a step of 5 the answers are 5, 10, 15, and with a step of 0
// the clock stands still.
int32_t Ticks(void* context) {
    TestHost* host = static_cast<TestHost*>(context);
    if (std::this_thread::get_id() != host->caller) {
        host->calledOffCaller = true;
    }
    ++host->tickCalls;
    host->ticks += host->tickStep;
    return host->ticks;
}

void Blink(void* context) {
    TestHost* host = static_cast<TestHost*>(context);
    if (std::this_thread::get_id() != host->caller) {
        host->calledOffCaller = true;
    }
    ++host->busyBlinks;
    host->blinkTicks.push_back(host->ticks);
}

// Questions from another thread are flagged but not counted. The yes is given once, by equality,
// so a run that goes on asking pushes stopAsks past stopAtAsk, where a test can see it.
int32_t AskStop(void* context) {
    TestHost* host = static_cast<TestHost*>(context);
    if (std::this_thread::get_id() != host->caller) {
        host->askedOffCaller = true;
        return 0;
    }
    ++host->stopAsks;
    return host->stopAsks == host->stopAtAsk ? 1 : 0;
}

// A refused call still takes a number, while live and sizes cover granted blocks only. The
// counters are plain integers, so calls must not overlap.
void* Allocate(void* context, size_t bytes) {
    CountingAllocator& allocator = static_cast<TestHost*>(context)->allocator;
    ++allocator.calls;
    if (allocator.calls == allocator.failAt) {
        return nullptr;
    }
    void* block = std::malloc(bytes);
    if (block != nullptr) {
        ++allocator.live;
        allocator.sizes.push_back(bytes);
    }
    return block;
}

void Release(void* context, void* block) {
    --static_cast<TestHost*>(context)->allocator.live;
    std::free(block);
}

// Refused attempts count as attempts but not as started: failFrom 3 starts two threads and answers
// null from then on. The returned pointer owns a heap std::thread that JoinThread deletes.
void* StartThread(void* context, void (*run)(void*), void* argument) {
    ThreadService& service = static_cast<TestHost*>(context)->threadService;
    ++service.attempts;
    if (service.failFrom != 0 && service.attempts >= service.failFrom) {
        return nullptr;
    }
    ++service.started;
    if (service.beforeRun) {
        return new std::thread([run, argument, before = service.beforeRun] {
            before();
            run(argument);
        });
    }
    return new std::thread(run, argument);
}

void JoinThread(void* context, void* thread) {
    std::thread* running = static_cast<std::thread*>(thread);
    // Joined before the delete, because destroying a std::thread that is still joinable ends the
    // process.
    running->join();
    delete running;
    ++static_cast<TestHost*>(context)->threadService.joined;
}

} // namespace

// The host's source and output must be set first, since the plane count and pixel pointers are
// read here. The seam keeps pointers into the host, which must outlive it and not resize its
// output meanwhile.
EngineSeam MakeSeam(TestHost* host, float radius, float threshold, int16_t quality, int16_t mode,
                    int32_t bufferBudget, bool regionInMemory) {
    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    // The last plane is inclusive: 3 planes give 2.
    seam.destLastPlane = static_cast<int16_t>(host->source->planes - 1);
    seam.bufferBudget = bufferBudget;
    seam.filterTop = host->filterTop;
    if (regionInMemory) {
        seam.sourcePixels = const_cast<uint8_t*>(host->source->pixels.data());
        seam.sourceRowStride = host->source->stride;
        seam.destPixels = host->output.pixels.data();
        seam.destRowStride = host->output.stride;
    }
    seam.radius = radius;
    seam.threshold = threshold;
    seam.quality = quality;
    seam.mode = mode;
    seam.regionInMemory = regionInMemory;
    seam.context = host;
    seam.requestBand = ServeBand;
    seam.reportProgress = RecordProgress;
    seam.tickCount = Ticks;
    seam.toggleBusyLine = Blink;
    seam.allocate = Allocate;
    seam.release = Release;
    seam.startThread = StartThread;
    seam.joinThread = JoinThread;
    return seam;
}

RunRecord RunEngine(bool fast, const TestImage& image, const RunSetup& setup, uint8_t outputFill) {
    TestHost host;
    host.source = &image;
    host.output = MakeImage(image.height, image.width, image.planes, outputFill);
    host.filterTop = setup.filterTop;
    host.failAtRequest = setup.failAtRequest;
    host.failCode = setup.failCode;
    host.serving = setup.serving;
    host.tickStep = setup.tickStep;
    host.allocator.failAt = setup.failAllocation;
    host.threadService.failFrom = setup.failThreadFrom;
    host.threadService.beforeRun = setup.beforeWorkerRuns;
    EngineSeam seam = MakeSeam(&host, setup.radius, setup.threshold, setup.quality, setup.mode,
                               setup.bufferBudget, setup.regionInMemory);
    seam.threads = setup.threads;
    if (!setup.withBusyLine) {
        seam.toggleBusyLine = nullptr;
    }
    // Without asksToStop, a stopAtAsk in the setup has no effect.
    if (setup.asksToStop) {
        host.stopAtAsk = setup.stopAtAsk;
        seam.shouldStop = AskStop;
    }
    RunRecord record;
    record.result = fast ? SmoothArea(&seam, image.height, image.width)
                         : reference::SmoothArea(&seam, image.height, image.width);
    // No further request follows the last band, so its rows would be missing from the output
    // without this.
    host.Commit();
    record.output = host.output;
    record.requests = host.requests;
    record.liveAtRequests = host.liveAtRequests;
    record.progress = host.progress;
    record.allocations = host.allocator.calls;
    record.leaked = host.allocator.live;
    record.busyBlinks = host.busyBlinks;
    record.blinkTicks = host.blinkTicks;
    record.tickCalls = host.tickCalls;
    record.allocationSizes = host.allocator.sizes;
    record.threadsStarted = host.threadService.started;
    record.threadsJoined = host.threadService.joined;
    record.stopAsks = host.stopAsks;
    record.askedOffCaller = host.askedOffCaller;
    record.calledOffCaller = host.calledOffCaller;
    return record;
}

// Rows stay as requested, with filterTop still included. A request with an empty source rectangle
// adds nothing here but may still appear in DestRowsAsked.
std::vector<std::pair<int32_t, int32_t>> SourceRowsAsked(const RunRecord& run) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (const BandRequest& request : run.requests) {
        if (request.sourceBottom > request.sourceTop) {
            rows.emplace_back(request.sourceTop, request.sourceBottom);
        }
    }
    return rows;
}

std::vector<std::pair<int32_t, int32_t>> DestRowsAsked(const RunRecord& run) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (const BandRequest& request : run.requests) {
        if (request.destBottom > request.destTop) {
            rows.emplace_back(request.destTop, request.destBottom);
        }
    }
    return rows;
}

// Works back from a band height to a budget. For g 60, width 120, 3 planes and radius 3, a row
// costs 1200 bytes, so 65536 + 3840 + 60.5 x 1200 = 141976, returned doubled as 283952 because the
// driver gets half of the seam's budget. The result must fit in 32 bits.
int32_t BudgetForBandHeight(int32_t g, int32_t width, int32_t planes, float radius) {
    const double perRow = 2.0 * width * (planes + 2);
    // Half a row inside g, toward zero, so that truncation lands on g.
    const double rows = g >= 0 ? g + 0.5 : g - 0.5;
    const double budget =
        65536.0 + 8.0 * width * (static_cast<double>(radius) + 1.0) + rows * perRow;
    return 2 * static_cast<int32_t>(std::ceil(budget));
}
