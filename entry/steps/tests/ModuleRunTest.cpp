// Whole runs of the built VELDRAN.KRF through the host core: first use, replays of recorded
// descriptors, record then replay, and the failures a run hands back. The pixels are compared
// with the plain reference engine run over the same area, parameters and budget.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "contract/HostDescriptors.h"
#include "contract/Vocabulary.h"
#include "engine/EngineSeam.h"
#include "engine/reference/ReferenceEngine.h"
#include "host/core/FilterModule.h"
#include "host/core/tests/RecordedSession.h"
#include "hostlib/PluginTestControl.h"

namespace veltane::host {
namespace {

constexpr int32_t roomyLimit = 4 * 1024 * 1024;
// Comes to 340000. The first-use test adds it to a quarter of the roomy limit, 1048576 + 340000 =
// 1388576, as the budget of its reference run.
constexpr int32_t previewReserve = 3 * 80000 + 100000; // three planes, no layer

struct Parameters {
    float radius;
    float threshold;
    int16_t quality;
    int16_t mode;
};

// Looks beside the running test program, not in the working directory, so the module has to be
// placed in the same folder.
std::filesystem::path ModuleFile() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "VELDRAN.KRF";
}

// Edges, ramps and a little noise, so every mode has something to do.
Image8 TestPicture() {
    Image8 image(20, 24, 3);
    // A fixed seed gives the same picture in each run; unsigned arithmetic makes the overflow of
    // the multiplication wrap, which is well defined.
    uint32_t noise = 12345;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int32_t jitter = int32_t((noise >> 16) % 9) - 4;
            image.At(x, y, 0) = uint8_t((x < 9 ? 40 : 200) + jitter);
            // jitter runs from -4 to 4, so the added 4 keeps row 0 from going below zero and
            // wrapping: values run from 0 up to 23 * 10 + 4 + 4 = 238.
            image.At(x, y, 1) = uint8_t(y * 10 + jitter + 4);
            image.At(x, y, 2) = uint8_t(((x + y) % 7 < 3 ? 90 : 150) + jitter);
        }
    }
    return image;
}

// The reference engine's view of a host: bands cut from `source`, committed into `output`.
struct ReferenceHost {
    const Image8* source = nullptr;
    Image8 output;
    HostRect area{};
    std::vector<uint8_t> sourceBand;
    std::vector<uint8_t> destBand;
    int32_t destTop = 0;
    int32_t destBottom = 0;

    // Packs the rows from top up to but not including bottom without padding, planes interleaved,
    // which is the order Commit reads them back in.
    void Cut(int32_t top, int32_t bottom, std::vector<uint8_t>* band) const {
        band->clear();
        for (int32_t y = top; y < bottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                for (int32_t p = 0; p < source->planes; ++p) {
                    band->push_back(source->At(x, y, p));
                }
            }
        }
    }

    // Copies the engine's rows into the output and then empties the range, so a second call does
    // nothing. The same holds before the first delivery, when both ends are still 0.
    void Commit() {
        size_t next = 0;
        for (int32_t y = destTop; y < destBottom; ++y) {
            for (int32_t x = area.left; x < area.right; ++x) {
                for (int32_t p = 0; p < source->planes; ++p) {
                    output.At(x, y, p) = destBand[next++];
                }
            }
        }
        destTop = destBottom = 0;
    }
};

// The order matters: Commit has to read destBand before Cut refills it. The destination band is
// cut from the source picture, so pixels the engine leaves alone come out unchanged. The pointers
// handed over stay good until the next request, which refills the same vectors.
int16_t ServeReferenceBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    ReferenceHost* const host = static_cast<ReferenceHost*>(context);
    host->Commit();
    host->Cut(request->sourceTop, request->sourceBottom, &host->sourceBand);
    host->Cut(request->destTop, request->destBottom, &host->destBand);
    host->destTop = request->destTop;
    host->destBottom = request->destBottom;
    const int32_t rowBytes = (host->area.right - host->area.left) * host->source->planes;
    *delivery = {host->sourceBand.data(), rowBytes, host->destBand.data(), rowBytes};
    return 0;
}

void IgnoreProgress(void*, int32_t, int32_t) {}

Image8 ReferenceRun(const Image8& source, const Parameters& parameters, int32_t bufferBudget) {
    ReferenceHost host;
    host.source = &source;
    host.output = source;
    host.area = HostRect{0, 0, int16_t(source.height), int16_t(source.width)};
    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    seam.destLastPlane = int16_t(source.planes - 1);
    seam.bufferBudget = bufferBudget;
    seam.radius = parameters.radius;
    seam.threshold = parameters.threshold;
    seam.quality = parameters.quality;
    seam.mode = parameters.mode;
    seam.context = &host;
    seam.requestBand = ServeReferenceBand;
    seam.reportProgress = IgnoreProgress;
    EXPECT_EQ(reference::SmoothArea(&seam, source.height, source.width), 0);
    // The last band has no later request to commit it.
    host.Commit();
    return host.output;
}

// The array references take four-character literals plus their terminator, so a code of another
// length does not compile.
Descriptor Recorded(double radius, double threshold, const char (&quality)[5],
                    const char (&mode)[5]) {
    Descriptor descriptor;
    descriptor.AddDouble(radiusKey, radius)
        .AddDouble(thresholdKey, threshold)
        .AddEnum(qualityKey, qualityKey, FourCharCode(quality))
        .AddEnum(modeKey, modeKey, FourCharCode(mode));
    return descriptor;
}

class ModuleRun : public testing::Test {
protected:
    // Resets on both sides of the test, so that a failure injected by one test does not reach the
    // next.
    ModuleRun() : module(FilterModule::Load(ModuleFile())) { PluginTestReset(); }
    ~ModuleRun() override { PluginTestReset(); }

    // A fresh session over the test picture; a replay reads `descriptor` with play-info 0.
    std::unique_ptr<RecordedSession> NewSession(int32_t memoryLimit,
                                                std::optional<Descriptor> descriptor) {
        auto session = std::make_unique<RecordedSession>(module);
        RunSetup setup;
        setup.source = picture;
        setup.imageMode = 3;
        setup.memoryLimit = memoryLimit;
        session->Configure(setup);
        session->SetPlayInfo(0);
        session->SetInputDescriptor(std::move(descriptor));
        return session;
    }

    static void ExpectRegionRequestsEnded(RecordedSession& session) {
        const HostFilterRecord& record = session.Record();
        for (const HostRect& rect : {record.sourceRect, record.destRect}) {
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.bottom, 0);
            EXPECT_EQ(rect.right, 0);
        }
    }

    // Sessions are built on this module and are locals of the tests, so they are gone before the
    // fixture releases it.
    FilterModule module;
    Image8 picture = TestPicture();
};

TEST_F(ModuleRun, FirstUseFiltersAndRecordsTheDefaults) {
    auto session = NewSession(roomyLimit, std::nullopt);
    PluginTestFailExpressDialog(1);

    ASSERT_EQ(session->RunWithDialog(), 0);

    // A dialog that cannot be built: the run filters with the defaults, over the budget with
    // the preview's reservation that the dialog's wish made.
    EXPECT_EQ(session->Output(),
              ReferenceRun(picture, {3.0f, 25.0f, 5, 0}, roomyLimit / 4 + previewReserve));
    EXPECT_NE(session->Output(), picture);
    ASSERT_NE(session->CurrentDescriptor(), nullptr);
    EXPECT_EQ(*session->CurrentDescriptor(), Recorded(3.0, 25.0, "VQLw", "VMNr"));
    EXPECT_EQ(session->DescriptorParams().recordInfo, 0);

    // The first delivery belongs to the start request, so it covers a single row, 0 to 1, over the
    // full width and planes 0 to 2.
    const RegionRequest& start = session->Log().Deliveries().front();
    EXPECT_EQ(start.origin, RequestOrigin::AfterStart);
    EXPECT_EQ(start.sourceRect.top, 0);
    EXPECT_EQ(start.sourceRect.bottom, 1);
    EXPECT_EQ(start.sourceRect.right, picture.width);
    EXPECT_EQ(start.destRect.bottom, 1);
    EXPECT_EQ(start.sourceLastPlane, 2);
    EXPECT_EQ(start.sourcePadding, -1);
    EXPECT_EQ(start.destPadding, -1);
    EXPECT_EQ(start.maskPadding, -1);
    ExpectRegionRequestsEnded(*session);
}

// Radius 0.05 is raised to 0.1 and threshold 250 is lowered to 100, while VQMd and VMEg become
// quality 15 and mode 1. The extra key is ignored and is missing from the descriptor recorded
// afterwards.
TEST_F(ModuleRun, AReplayFiltersWithTheRecordedValuesClamped) {
    Descriptor descriptor = Recorded(0.05, 250.0, "VQMd", "VMEg");
    descriptor.AddInteger(FourCharCode("Xtra"), 7);
    auto session = NewSession(roomyLimit, descriptor);

    ASSERT_EQ(session->RunReplay(), 0);

    EXPECT_EQ(session->Output(), ReferenceRun(picture, {0.1f, 100.0f, 15, 1}, roomyLimit / 4));
    // The radius passes through a float, so the recorded double is the widened 0.1f, which is not
    // equal to 0.1.
    EXPECT_EQ(*session->CurrentDescriptor(), Recorded(double(0.1f), 100.0, "VQMd", "VMEg"));
}

// NaN is replaced by the default radius 3, whereas infinity is clamped to 100. Quality and mode
// are not in the descriptor and take their defaults, 5 and 0.
TEST_F(ModuleRun, NonFiniteValuesNeverReachTheEngine) {
    Descriptor descriptor;
    descriptor.AddDouble(radiusKey, std::numeric_limits<double>::quiet_NaN())
        .AddDouble(thresholdKey, std::numeric_limits<double>::infinity());
    auto session = NewSession(roomyLimit, descriptor);

    ASSERT_EQ(session->RunReplay(), 0);

    EXPECT_EQ(session->Output(), ReferenceRun(picture, {3.0f, 100.0f, 5, 0}, roomyLimit / 4));
    EXPECT_EQ(*session->CurrentDescriptor(), Recorded(3.0, 100.0, "VQLw", "VMNr"));
}

TEST_F(ModuleRun, ARecordedActionReplaysToTheSamePixels) {
    auto recording = NewSession(roomyLimit, Recorded(5.5, 40.0, "VQHg", "VMOv"));
    ASSERT_EQ(recording->RunReplay(), 0);
    const Descriptor recorded = *recording->CurrentDescriptor();
    EXPECT_EQ(recorded, Recorded(5.5, 40.0, "VQHg", "VMOv"));

    auto replay = NewSession(roomyLimit, recorded);
    ASSERT_EQ(replay->RunReplay(), 0);

    EXPECT_EQ(replay->Output(), recording->Output());
    EXPECT_EQ(replay->Output(), ReferenceRun(picture, {5.5f, 40.0f, 40, 2}, roomyLimit / 4));
    EXPECT_EQ(*replay->CurrentDescriptor(), recorded);
}

// The first replay leaves Radius 5.5, threshold 40, quality 40 and mode 2 in the session. The
// second descriptor names the mode alone, so just that value changes, to 1.
TEST_F(ModuleRun, APartialDescriptorKeepsTheSessionsEarlierValues) {
    auto session = NewSession(roomyLimit, Recorded(5.5, 40.0, "VQHg", "VMOv"));
    ASSERT_EQ(session->RunReplay(), 0);

    Descriptor onlyMode;
    onlyMode.AddEnum(modeKey, modeKey, FourCharCode("VMEg"));
    // Gives the session the unfiltered picture again, so the second result can be compared with
    // one run over the original.
    session->Configure([&] {
        RunSetup setup;
        setup.source = picture;
        setup.memoryLimit = roomyLimit;
        return setup;
    }());
    session->SetInputDescriptor(onlyMode);
    ASSERT_EQ(session->RunReplay(), 0);

    EXPECT_EQ(*session->CurrentDescriptor(), Recorded(5.5, 40.0, "VQHg", "VMEg"));
    EXPECT_EQ(session->Output(), ReferenceRun(picture, {5.5f, 40.0f, 40, 1}, roomyLimit / 4));
}

TEST_F(ModuleRun, ATightBudgetTakesManyBands) {
    // A quarter goes to the run and half of that to the bands: 6 rows of 20 pixels of 3 planes
    // at Radius 3, so the 24 rows take five bands.
    constexpr int32_t bandBudget = 65536 + 8 * 20 * 4 + 2 * 20 * 5 * 6;
    // bandBudget is 65536 + 640 + 1200 = 67376; multiplying by 4 and 2 undoes the two divisions,
    // so the limit is 539008 and the run's quarter 134752.
    constexpr int32_t tightLimit = 4 * 2 * bandBudget;
    auto session = NewSession(tightLimit, Recorded(3.0, 25.0, "VQLw", "VMNr"));

    ASSERT_EQ(session->RunReplay(), 0);

    EXPECT_EQ(session->Log().AdvanceStateRequests().size(), 5u);
    EXPECT_EQ(session->Log().ProgressCalls().size(), 5u);
    EXPECT_EQ(session->Output(), ReferenceRun(picture, {3.0f, 25.0f, 5, 0}, tightLimit / 4));
    ExpectRegionRequestsEnded(*session);
}

TEST_F(ModuleRun, AHostErrorDuringTheRunIsTheResult) {
    constexpr int32_t bandBudget = 65536 + 8 * 20 * 4 + 2 * 20 * 5 * 6;
    // The many-band limit is needed so that a second call takes place to be refused.
    auto session = NewSession(4 * 2 * bandBudget, Recorded(3.0, 25.0, "VQLw", "VMNr"));
    session->FailAdvanceStateCall(2, -4321);

    EXPECT_EQ(session->RunReplay(), -4321);
    ExpectRegionRequestsEnded(*session);
}

TEST_F(ModuleRun, TooLittleMemoryIsOutOfMemory) {
    // A quarter of 1000 is 250, and its half for the bands, 125, is far below what even one band
    // takes.
    auto session = NewSession(1000, Recorded(3.0, 25.0, "VQLw", "VMNr"));
    EXPECT_EQ(session->RunReplay(), -108);
    ExpectRegionRequestsEnded(*session);
}

TEST_F(ModuleRun, AHostWithoutAdvanceStateIsRefused) {
    auto session = NewSession(roomyLimit, Recorded(3.0, 25.0, "VQLw", "VMNr"));
    // Cleared after NewSession has configured the record. Prepare itself has to refuse, so the run
    // is not started here.
    session->Record().advanceStateProc = nullptr;
    EXPECT_EQ(session->Prepare(), -30900);
}

} // namespace
} // namespace veltane::host
