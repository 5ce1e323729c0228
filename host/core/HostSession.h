// One host session with one filter module: the records the host hands over, the data slot and
// the parameters handle kept across calls, the host callbacks (advance-state, progress, display,
// property setter, descriptor procedures), the images of a run, and a log of everything the
// module asked for.
//
// The callbacks are plain C functions without context; they reach the session through a
// current-session pointer set around each module call (the host is single-threaded).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/HostDescriptors.h"
#include "contract/HostRecord.h"
#include "host/core/FilterModule.h"
#include "host/core/HostDescriptorModel.h"
#include "host/core/HostImage.h"

namespace veltane::host {

// Colour, transparency and mask planes of a layer (source or destination).
struct LayerPlanes {
    int16_t layerPlaneCount = 0;
    int16_t transparencyPlaneCount = 0;
    int16_t layerMaskCount = 0;
    int16_t invertedLayerMaskCount = 0;
};

// What a run works on. The source image carries every plane the host can deliver (colour
// planes first, then any layer planes); planeCount names the colour planes.
struct RunSetup {
    Image8 source;
    std::optional<HostRect> filterRect; // default: the whole image
    int16_t imageMode = 3;
    std::optional<int16_t> planeCount; // default: source.planes
    int32_t memoryLimit = 64 * 1024 * 1024;
    bool hasMask = false;
    bool hostAppliesMask = false;
    std::optional<Image8> mask; // one plane, the image's size; absent with hasMask: all 255
    bool selectionFloating = false;
    LayerPlanes sourceLayer;
    LayerPlanes destLayer;
    // The engine-threads property the host answers (contract/Vocabulary.h); 0: it has none.
    int32_t engineThreads = 0;
};

enum class RequestOrigin {
    AdvanceStateCallback, // the module called advanceStateProc
    AfterStart,           // the host's own delivery after the start call
    AfterContinue,        // the host's own delivery after a continue call that asked for more
};

// A snapshot of the request fields at one delivery, and the host's answer.
struct RegionRequest {
    RequestOrigin origin = RequestOrigin::AdvanceStateCallback;
    HostRect sourceRect{};
    int16_t sourceFirstPlane = 0;
    int16_t sourceLastPlane = 0;
    HostRect destRect{};
    int16_t destFirstPlane = 0;
    int16_t destLastPlane = 0;
    bool maskRequested = false; // hasMask was set, so maskRect counted
    HostRect maskRect{};
    int16_t sourcePadding = 0;
    int16_t destPadding = 0;
    int16_t maskPadding = 0;
    int32_t sourceSampleStep = 0;
    int32_t maskSampleStep = 0;
    int32_t sourceRowStride = 0; // as the module left it before the request
    int16_t result = 0;
};

struct ProgressCall {
    int32_t done = 0;
    int32_t total = 0;
    bool operator==(const ProgressCall&) const = default;
};

struct PropertyCall {
    uint32_t signature = 0;
    uint32_t key = 0;
    int32_t index = 0;
    int32_t value = 0;
    void* extra = nullptr;
    bool operator==(const PropertyCall&) const = default;
};

struct DisplayCall {
    const DisplayPixelMap* pixelMap = nullptr;
    const void* sourceRect = nullptr;
    int32_t destRow = 0;
    int32_t destColumn = 0;
    void* deviceContext = nullptr;
    std::chrono::steady_clock::time_point time{}; // when the call arrived
};

struct ModuleCall {
    int16_t selector = 0;
    int16_t result = 0;
};

// Where a session's time went, in seconds of the steady clock: each module call with the part of
// it the host spent serving and committing regions for the module's requests, and all of the
// host's serving and committing (inside the calls or after them).
struct CallTime {
    int16_t selector = 0;
    double seconds = 0.0;
    double serving = 0.0;
};
struct SessionTimes {
    std::vector<CallTime> calls;
    double serving = 0.0;
};

class HostSession {
public:
    explicit HostSession(EntryPointProc entry);
    explicit HostSession(const FilterModule& module);
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;
    // Releases the parameters handle and the module's block in the data slot through the
    // utility library.
    ~HostSession();

    // Zeroes the filter record and fills it for the run (the parameters handle is kept), and
    // sets up the source, output and mask images. Throws std::invalid_argument on a setup that
    // no host would hand over (sizes over 32767, a filter rectangle outside the image, a mask of
    // the wrong size, a plane count above the image's planes).
    void Configure(RunSetup setup); // pass an rvalue to hand the images over without copying

    // Calls the entry with the selector (selector 0 gets the about record, every other one the
    // filter record) and returns the module's result. When the call returns, the destination
    // buffer last delivered is committed into the output image.
    int16_t Call(int16_t selector);

    // The standard steps and sequences.
    int16_t About() { return Call(0); }
    int16_t Parameters() { return Call(1); }
    int16_t Prepare() { return Call(2); }
    int16_t Start();    // the start call, then the host delivers the regions it asked for
    int16_t Continue(); // continue calls until the module asks for no more regions
    int16_t Finish() { return Call(5); }
    int16_t RunReplay();     // Prepare, Start, Continue, Finish; stops at the first failure
    int16_t RunWithDialog(); // Parameters, then RunReplay

    // The records as the module sees them; tests may change any field between calls.
    HostFilterRecord& Record() { return record_; }
    HostAboutRecord& AboutRecord() { return aboutRecord_; }
    HostWindowInfo& WindowInfo() { return windowInfo_; }
    HostPropertySuite& PropertySuite() { return propertySuite_; }
    intptr_t DataSlot() const { return dataSlot_; }

    // The parameters handle, kept across calls; release it to carry it into another session.
    Handle ParametersHandle() const { return record_.parameters; }
    Handle ReleaseParametersHandle();
    void AdoptParametersHandle(Handle handle); // disposes the one held before

    // The opaque pointers handed to the module, for identity checks.
    void* HostServices() { return &hostServicesTag_; }
    void* AboutHostServices() { return &aboutHostServicesTag_; }
    void* DescriptorSupport() { return &descriptorSupportTag_; }

    // Images: the source (never changed), the filter's output before the mask is applied, and
    // the output (blended through the mask when hasMask and hostAppliesMask are set).
    const Image8& Source() const { return source_; }
    const Image8& Filtered() const { return filtered_; }
    const Image8& Output() const { return output_; }

    // The log.
    const std::vector<RegionRequest>& Deliveries() const { return deliveries_; }
    std::vector<RegionRequest> AdvanceStateRequests() const; // the module's own calls only
    const std::vector<ProgressCall>& ProgressCalls() const { return progressCalls_; }
    const std::vector<PropertyCall>& PropertyCalls() const { return propertyCalls_; }
    const std::vector<DisplayCall>& DisplayCalls() const { return displayCalls_; }
    const std::vector<ModuleCall>& ModuleCalls() const { return moduleCalls_; }
    const SessionTimes& Times() const { return times_; }
    void ClearLog();

    // Makes the nth advance-state call from now (1: the next one) answer with the code, without
    // delivering anything. One switch at a time; 0 or less switches it off.
    void FailAdvanceStateCall(int32_t nth, int16_t code);
    // Runs inside every display call, after it is logged and painted, while the pixel map is
    // still valid; its answer is the callback's (0 without a handler).
    void SetDisplayHandler(std::function<int16_t(const DisplayCall&)> handler) {
        displayHandler_ = std::move(handler);
    }
    // The most continue calls Continue() makes before it gives up on a module that keeps asking.
    void SetContinueLimit(int32_t calls) { continueLimit_ = calls; }

    // Scripting: play-info for the next reading, the descriptor handed in (absent: none), the
    // descriptor the module wrote last (null until a write).
    void SetPlayInfo(int16_t playInfo) { descriptorParams_.playInfo = playInfo; }
    void SetInputDescriptor(std::optional<Descriptor> descriptor);
    const Descriptor* CurrentDescriptor() const; // behind descriptorParams.descriptor
    HostDescriptorParams& DescriptorParams() { return descriptorParams_; }
    DescriptorStore& Descriptors() { return descriptors_; }

    // The session whose module call is in progress, or null.
    static HostSession* Current();

    // Callback implementations (public for the C thunks).
    int16_t AdvanceState();
    void Progress(int32_t done, int32_t total);
    void SetProperty(const PropertyCall& call);
    int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* simpleValue);
    int16_t Display(const DisplayCall& call);

private:
    void FillRecord();
    RegionRequest SnapshotRequest(RequestOrigin origin) const;
    int16_t Deliver(RequestOrigin origin);
    void CommitPending();
    bool RegionsRequested() const;

    EntryPointProc entry_;
    std::string entryName_ = "ENTRYPOINT"; // for reports of a fault inside a call
    HostFilterRecord record_{};
    HostAboutRecord aboutRecord_{};
    HostWindowInfo windowInfo_{};
    HostPropertySuite propertySuite_{};
    SessionTimes times_;
    HostDescriptorParams descriptorParams_{};
    DescriptorStore descriptors_;
    intptr_t dataSlot_ = 0;
    char hostServicesTag_ = 0;
    char aboutHostServicesTag_ = 0;
    char descriptorSupportTag_ = 0;

    RunSetup setup_;
    Image8 source_;
    Image8 filtered_;
    Image8 output_;
    Image8 mask_;
    bool blendOutput_ = false;

    // The buffers of the last delivery; the destination stays pending until committed.
    std::vector<uint8_t> sourceBuffer_;
    std::vector<uint8_t> destBuffer_;
    std::vector<uint8_t> maskBuffer_;
    bool destPending_ = false;
    HostRect pendingDestRect_{};
    int16_t pendingDestFirstPlane_ = 0;
    int16_t pendingDestLastPlane_ = 0;

    std::vector<RegionRequest> deliveries_;
    std::vector<ProgressCall> progressCalls_;
    std::vector<PropertyCall> propertyCalls_;
    std::vector<DisplayCall> displayCalls_;
    std::vector<ModuleCall> moduleCalls_;
    int32_t advanceCallsUntilFailure_ = 0;
    int16_t advanceFailureCode_ = 0;
    int32_t continueLimit_ = 100000;
    std::function<int16_t(const DisplayCall&)> displayHandler_;
};

} // namespace veltane::host
