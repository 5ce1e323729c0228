// One host session with one filter module: the records the host hands over, the data slot and
// the parameters handle kept across calls, the host callbacks (advance-state, progress, display,
// property setter, descriptor procedures) and the images of a run. Whatever else watches a run
// (a window, a progress bar, timing, a call log, failure switches) attaches as an observer.
//
// The callbacks are plain C functions without context; they reach the session through a
// current-session pointer set around each module call (the host is single-threaded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/HostDescriptors.h"
#include "contract/HostRecord.h"
#include "host/core/FilterModule.h"
#include "host/core/HostDescriptorModel.h"
#include "host/core/HostImage.h"
#include "host/core/RegionServing.h"
#include "host/core/SessionObserver.h"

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

    // The last module call and its result (selector 0 and result 0 before the first).
    const ModuleCall& LastCall() const { return lastCall_; }

    // Observers see the run from their attaching until they are detached, in the order they
    // were attached; each must outlive its attachment. Not from inside an observer's call.
    void Attach(SessionObserver& observer);
    void Detach(SessionObserver& observer);

    // The most continue calls Continue() makes before it gives up on a module that keeps asking.
    void SetContinueLimit(int32_t calls) { continueLimit_ = calls; }

    // Scripting: play-info for the next reading, the descriptor handed in (absent: none), the
    // descriptor the module wrote last (null until a write).
    void SetPlayInfo(int16_t playInfo) { descriptorParams_.playInfo = playInfo; }
    void SetInputDescriptor(std::optional<Descriptor> descriptor);
    const Descriptor* CurrentDescriptor() const; // behind descriptorParams.descriptor
    HostDescriptorParams& DescriptorParams() { return descriptorParams_; }
    DescriptorStore& Descriptors() { return descriptors_; }

private:
    friend struct SessionCallbacks; // the C thunks in the record
    class ServingScope;

    // The host's side of the record's callbacks.
    int16_t AdvanceState();
    void Progress(int32_t done, int32_t total);
    void SetProperty(const PropertyCall& call);
    int16_t GetProperty(uint32_t signature, uint32_t key, int32_t index, int32_t* simpleValue);
    int16_t Display(const DisplayCall& call);

    void FillRecord();
    RegionRequest SnapshotRequest(RequestOrigin origin) const;
    // Serves the request the record holds, unless an observer answers it; tells the observers.
    int16_t Deliver(RequestOrigin origin);
    // Answers a request with a code, delivering nothing.
    int16_t Refuse(RegionRequest request, int16_t code);
    void CommitPending();
    bool RegionsRequested() const;
    bool AnyCancelRequested();

    // Calls `notify` on every observer, in their order.
    template <typename Notify> void Tell(Notify notify) {
        for (SessionObserver* observer : observers_) {
            notify(*observer);
        }
    }

    EntryPointProc entry_;
    std::string entryName_ = "ENTRYPOINT"; // for reports of a fault inside a call
    HostFilterRecord record_{};
    HostAboutRecord aboutRecord_{};
    HostWindowInfo windowInfo_{};
    HostPropertySuite propertySuite_{};
    std::vector<SessionObserver*> observers_;
    ModuleCall lastCall_{};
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
    DeliveredBuffer sourceBuffer_;
    DeliveredBuffer destBuffer_;
    DeliveredBuffer maskBuffer_;
    int32_t advanceStateCalls_ = 0; // the module's requests since Configure
    bool destPending_ = false;
    HostRect pendingDestRect_{};
    int16_t pendingDestFirstPlane_ = 0;
    int16_t pendingDestLastPlane_ = 0;

    int32_t continueLimit_ = 100000;
};

// Attaches an observer to a session for its own lifetime.
class ScopedObserver {
public:
    ScopedObserver(HostSession& session, SessionObserver& observer)
        : session_(session), observer_(observer) {
        session_.Attach(observer_);
    }
    ~ScopedObserver() { session_.Detach(observer_); }
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
    HostSession& session_;
    SessionObserver& observer_;
};

} // namespace veltane::host
