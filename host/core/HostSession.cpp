/*
 * Drives a filter module through its entry point and answers the callbacks the module makes
 * meanwhile. Configure splits a checked setup into images and record; Call then runs the entry
 * with this session current, which is how the context-free callbacks find it. The module states
 * its wishes in the record; Deliver cuts buffers for them from the source, filtered and mask
 * images, and CommitPending later carries the destination buffer back into the filtered image and
 * on into the output. That commit has to come before the buffers are replaced or cleared, or the
 * module's pixels are lost.
 */
#include "host/core/HostSession.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/core/DisplayPainting.h"
#include "host/core/HostResultCodes.h"
#include "host/core/MaskBlend.h"
#include "host/core/ModuleCallWatch.h"
#include "host/core/RegionServing.h"
#include "hostlib/PluginHostServices.h"

namespace veltane::host {

namespace {

// Null while no session is in a call or a delivery; the thunks below test for that.
HostSession* currentSession = nullptr;

// Destination buffers are served and committed at this one step; the record lets the module choose
// a step for the source and the mask only.
constexpr int32_t fullSampleStep = 65536;
// Keeps the int16_t casts of width and height in Configure and FillRecord exact; 32768 would no
// longer fit.
constexpr int32_t largestSide = 32767;

// Makes a session and its descriptor store current for one module call, and restores what was
// current before (a session may be driven from inside another's callback in a test).
class CurrentSessionScope {
public:
    // The initializers save the old values before the body overwrites them, so the assignment must
    // stay in the body.
    CurrentSessionScope(HostSession* session, DescriptorStore* store)
        : previousSession_(currentSession), previousStore_(DescriptorStore::MakeCurrent(store)) {
        currentSession = session;
    }
    ~CurrentSessionScope() {
        currentSession = previousSession_;
        DescriptorStore::MakeCurrent(previousStore_);
    }
    CurrentSessionScope(const CurrentSessionScope&) = delete;
    CurrentSessionScope& operator=(const CurrentSessionScope&) = delete;

private:
    HostSession* previousSession_;
    DescriptorStore* previousStore_;
};

// Callers build the message before the check, even when the condition holds, so the text must not
// depend on the condition being true.
void Require(bool condition, const std::string& message) {
    if (!condition) {
        throw std::invalid_argument("host setup: " + message);
    }
}

std::string RectText(const HostRect& rect) {
    return std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
           std::to_string(rect.bottom) + "," + std::to_string(rect.right);
}

} // namespace

// Tells the observers that the host serves or commits for as long as it lives.
class HostSession::ServingScope {
public:
    explicit ServingScope(HostSession& session) : session_(session) {
        session_.Tell([](SessionObserver& observer) { observer.ServingStarts(); });
    }
    // ServingEnded must not throw here: a destructor is noexcept by default, and an escaping
    // exception would end the program.
    ~ServingScope() {
        session_.Tell([](SessionObserver& observer) { observer.ServingEnded(); });
    }
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;

private:
    HostSession& session_;
};

// The record's callbacks: the session whose module call is under way answers them; outside every
// call they are refused.
struct SessionCallbacks {
    static int16_t HOST_CALL AdvanceState() {
        return currentSession != nullptr ? currentSession->AdvanceState() : hostBadRequestError;
    }

    // Has no result to report through, so a call without a session is simply dropped.
    static void HOST_CALL Progress(int32_t done, int32_t total) {
        if (currentSession != nullptr) {
            currentSession->Progress(done, total);
        }
    }

    // Answers 0 with or without a session; the value is passed on to the observers and not stored.
    static int16_t HOST_CALL SetProperty(uint32_t signature, uint32_t key, int32_t index,
                                         int32_t value, void* extra) {
        if (currentSession != nullptr) {
            currentSession->SetProperty(PropertyCall{signature, key, index, value, extra});
        }
        return 0;
    }

    static int16_t HOST_CALL GetProperty(uint32_t signature, uint32_t key, int32_t index,
                                         int32_t* simpleValue, void*) {
        if (currentSession == nullptr) {
            return propertyUnknownError;
        }
        return currentSession->GetProperty(signature, key, index, simpleValue);
    }

    // Answers 0 when no session is current, the same value as a call to which no observer objects.
    static int16_t HOST_CALL Display(const DisplayPixelMap* pixelMap, const void* sourceRect,
                                     int32_t destRow, int32_t destColumn, void* deviceContext) {
        if (currentSession == nullptr) {
            return 0;
        }
        return currentSession->Display(
            DisplayCall{pixelMap, sourceRect, destRow, destColumn, deviceContext});
    }
};

// Fills the record at once, so callbacks and suite pointers are in place for calls made before
// Configure, such as About.
HostSession::HostSession(EntryPointProc entry) : entry_(entry) {
    if (entry_ == nullptr) {
        throw std::invalid_argument("host session: no entry point");
    }
    setup_.planeCount = 0;
    FillRecord();
}

HostSession::HostSession(const FilterModule& module) : HostSession(module.Entry()) {
    entryName_ = module.EntryName();
}

HostSession::~HostSession() {
    // Thunks called later would otherwise follow a pointer to a destroyed session.
    if (currentSession == this) {
        currentSession = nullptr;
    }
    // ReleaseParametersHandle leaves null here, so a handle carried off to another session is not
    // disposed a second time.
    DisposeHandle(record_.parameters);
    record_.parameters = nullptr;
    // The module never frees the block it keeps in the data slot; the host does, at the end.
    DisposePtr(reinterpret_cast<void*>(dataSlot_));
    dataSlot_ = 0;
}

// Every check comes before the first assignment to a member, so a rejected setup leaves the
// session as it was.
void HostSession::Configure(RunSetup setup) {
    const Image8& image = setup.source;
    Require(image.width >= 0 && image.height >= 0 && image.width <= largestSide &&
                image.height <= largestSide,
            "the image must be at most 32767 pixels wide and high (" + std::to_string(image.width) +
                " x " + std::to_string(image.height) + ")");
    Require(image.planes >= 1, "the image needs at least one plane");
    Require(image.pixels.size() ==
                size_t(image.width) * size_t(image.height) * size_t(image.planes),
            "the image's pixel count does not match its size");
    const int16_t planeCount = setup.planeCount.value_or(int16_t(image.planes));
    Require(planeCount >= 1 && planeCount <= image.planes,
            "the plane count " + std::to_string(planeCount) + " must lie within the image's " +
                std::to_string(image.planes) + " planes");
    // Sides were checked above, so the casts are exact. An image 640 wide and 480 high gives top
    // 0, left 0, bottom 480, right 640.
    const HostRect filterRect =
        setup.filterRect.value_or(HostRect{0, 0, int16_t(image.height), int16_t(image.width)});
    // Equal edges pass, so an empty rectangle is accepted, as is an image without pixels.
    Require(filterRect.top >= 0 && filterRect.left >= 0 && filterRect.top <= filterRect.bottom &&
                filterRect.left <= filterRect.right && filterRect.bottom <= image.height &&
                filterRect.right <= image.width,
            "the filter rectangle " + RectText(filterRect) + " must lie inside the image");
    // A mask that is present is checked even when hasMask is false and it will not be used.
    if (setup.mask) {
        Require(setup.mask->planes == 1 && setup.mask->width == image.width &&
                    setup.mask->height == image.height &&
                    setup.mask->pixels.size() == size_t(image.width) * size_t(image.height),
                "the mask must be one plane of the image's size");
    }

    // Both results start as the source, so pixels the module never writes keep their source
    // values. The copies must precede the move below, because image refers to setup.source.
    filtered_ = image;
    output_ = image;
    source_ = std::move(setup.source);
    if (setup.hasMask && setup.mask) {
        mask_ = std::move(*setup.mask);
    } else if (setup.hasMask) {
        mask_ = Image8(source_.width, source_.height, 1, 255);
    } else {
        mask_ = Image8();
    }
    // With hasMask alone the module still receives the mask, but the output takes its bytes
    // unblended.
    blendOutput_ = setup.hasMask && setup.hostAppliesMask;
    // The images live in source_ and mask_; the rest of the setup fills the record.
    setup_ = std::move(setup);
    // Moving the image out empties the vector but leaves the old width, height and planes behind;
    // this resets them as well.
    setup_.source = Image8();
    setup_.mask.reset();
    // FillRecord would read absent values as 0 planes and a default rectangle, so the resolved
    // ones are stored.
    setup_.planeCount = planeCount;
    setup_.filterRect = filterRect;

    sourceBuffer_.Clear();
    destBuffer_.Clear();
    maskBuffer_.Clear();
    // A destination still pending from an earlier run would otherwise be committed into the new
    // images by the next call.
    destPending_ = false;
    advanceStateCalls_ = 0;
    FillRecord();
}

// Resets every record field except the parameters handle, including fields changed by hand between
// calls.
void HostSession::FillRecord() {
    // Taken out before the record is overwritten; losing it would leak the handle and the module's
    // parameters.
    const Handle parameters = record_.parameters;
    record_ = HostFilterRecord{};
    record_.progressProc = &SessionCallbacks::Progress;
    record_.parameters = parameters;
    record_.imageHeight = int16_t(source_.height);
    record_.imageWidth = int16_t(source_.width);
    record_.planeCount = setup_.planeCount.value_or(0);
    record_.filterRect = setup_.filterRect.value_or(HostRect{});
    record_.memoryLimit = setup_.memoryLimit;
    record_.selectionFloating = setup_.selectionFloating ? 1 : 0;
    record_.hasMask = setup_.hasMask ? 1 : 0;
    record_.hostAppliesMask = setup_.hostAppliesMask ? 1 : 0;
    record_.imageMode = setup_.imageMode;
    record_.windowInfo = &windowInfo_;
    record_.displayProc = &SessionCallbacks::Display;
    record_.descriptorParams = &descriptorParams_;
    record_.advanceStateProc = &SessionCallbacks::AdvanceState;
    // Zero would not do as a starting value: a sample step of 0 or less is a request the host
    // cannot serve.
    record_.sourceSampleStep = fullSampleStep;
    record_.maskSampleStep = fullSampleStep;
    record_.layerPlaneCount = setup_.sourceLayer.layerPlaneCount;
    record_.transparencyPlaneCount = setup_.sourceLayer.transparencyPlaneCount;
    record_.layerMaskCount = setup_.sourceLayer.layerMaskCount;
    record_.invertedLayerMaskCount = setup_.sourceLayer.invertedLayerMaskCount;
    record_.destLayerPlaneCount = setup_.destLayer.layerPlaneCount;
    record_.destTransparencyPlaneCount = setup_.destLayer.transparencyPlaneCount;
    record_.destLayerMaskCount = setup_.destLayer.layerMaskCount;
    record_.destInvertedLayerMaskCount = setup_.destLayer.invertedLayerMaskCount;
    record_.propertySuite = &propertySuite_;
    record_.descriptorSupport = DescriptorSupport();
    record_.hostServices = HostServices();

    // The record already holds this suite's address, which stays valid because the suite is a
    // member and the session cannot be copied.
    propertySuite_ = HostPropertySuite{};
    propertySuite_.version = 1;
    propertySuite_.procedureCount = 2;
    propertySuite_.getProperty = &SessionCallbacks::GetProperty;
    propertySuite_.setProperty = &SessionCallbacks::SetProperty;

    aboutRecord_.windowInfo = &windowInfo_;
    aboutRecord_.hostServices = AboutHostServices();

    // Only these three fields are set, so the play-info and the input descriptor chosen before
    // Configure survive it.
    descriptorParams_.version = 1;
    descriptorParams_.readProcs = descriptors_.ReadProcs();
    descriptorParams_.writeProcs = descriptors_.WriteProcs();
}

int16_t HostSession::Call(int16_t selector) {
    CurrentSessionScope scope(this, &descriptors_);
    void* record = selector == 0 ? static_cast<void*>(&aboutRecord_) : static_cast<void*>(&record_);
    // A module that writes no result thereby reports success.
    int16_t result = 0;
    Tell([selector](SessionObserver& observer) { observer.CallStarts(selector); });
    {
        const ModuleCallScope underWay(entryName_.c_str(), selector);
        entry_(selector, record, &dataSlot_, &result);
    }
    // Stored before the observers are told, since they are handed this very member.
    lastCall_ = ModuleCall{selector, result};
    Tell([this](SessionObserver& observer) { observer.CallEnded(lastCall_); });
    {
        // Comes after CallEnded, so an observer that looks at the output there does not yet see
        // the pixels of the last delivery.
        const ServingScope serving(*this);
        CommitPending();
    }
    return result;
}

// Selector 3 lets the module fill in its first rectangles. Call has already restored the former
// session when it returns, so the delivery needs a scope of its own.
int16_t HostSession::Start() {
    const int16_t result = Call(3);
    if (result != 0 || !RegionsRequested()) {
        return result;
    }
    CurrentSessionScope scope(this, &descriptors_);
    return Deliver(RequestOrigin::AfterStart);
}

// Each turn lets the module work on the buffers delivered before it, commits them inside Call,
// then serves the next request. At least one call is made even if Start delivered nothing, unless
// the limit is 0 or less. With a limit of 3, a third call that still asks is served once more
// before the loop gives up with an error.
int16_t HostSession::Continue() {
    for (int32_t calls = 0; calls < continueLimit_; ++calls) {
        const int16_t result = Call(4);
        if (result != 0 || !RegionsRequested()) {
            return result;
        }
        CurrentSessionScope scope(this, &descriptors_);
        const int16_t delivered = Deliver(RequestOrigin::AfterContinue);
        if (delivered != 0) {
            return delivered;
        }
    }
    return hostBadRequestError;
}

// A failing step returns its code at once, so Finish is not called after a failure or a cancel.
int16_t HostSession::RunReplay() {
    for (auto step : {&HostSession::Prepare, &HostSession::Start, &HostSession::Continue,
                      &HostSession::Finish}) {
        const int16_t result = (this->*step)();
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

int16_t HostSession::RunWithDialog() {
    const int16_t result = Parameters();
    return result != 0 ? result : RunReplay();
}

// Ownership passes to the caller; the null left behind keeps the destructor and FillRecord from
// holding on to the handle.
Handle HostSession::ReleaseParametersHandle() {
    const Handle handle = record_.parameters;
    record_.parameters = nullptr;
    return handle;
}

void HostSession::AdoptParametersHandle(Handle handle) {
    // Adopting the handle already held must not dispose it, or the record would keep a dead one.
    if (record_.parameters != handle) {
        DisposeHandle(record_.parameters);
    }
    record_.parameters = handle;
}

// An observer attached twice is told of each event once, and a single Detach removes it.
void HostSession::Attach(SessionObserver& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) {
        observers_.push_back(&observer);
    }
}

void HostSession::Detach(SessionObserver& observer) {
    // The remaining observers keep their order; detaching one that is not attached changes
    // nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

void HostSession::SetInputDescriptor(std::optional<Descriptor> descriptor) {
    descriptorParams_.descriptor = descriptor ? descriptors_.Add(std::move(*descriptor)) : nullptr;
}

const Descriptor* HostSession::CurrentDescriptor() const {
    return descriptors_.Find(descriptorParams_.descriptor);
}

// One non-empty rectangle is enough. The mask rectangle counts only with a mask, so leftover
// values there cannot keep Continue looping.
bool HostSession::RegionsRequested() const {
    return !IsEmpty(record_.sourceRect) || !IsEmpty(record_.destRect) ||
           (record_.hasMask && !IsEmpty(record_.maskRect));
}

bool HostSession::AnyCancelRequested() {
    bool cancel = false;
    // CancelRequested stands on the left of the || so that every observer is asked, even after one
    // has said yes.
    Tell([&cancel](SessionObserver& observer) { cancel = observer.CancelRequested() || cancel; });
    return cancel;
}

// Counting first makes the first request number 1. Cancels are looked for on this path only;
// deliveries after Start and Continue do not ask.
int16_t HostSession::AdvanceState() {
    ++advanceStateCalls_;
    if (AnyCancelRequested()) {
        // Deliver opens a scope itself, but this path goes straight to Refuse, which opens none.
        const ServingScope serving(*this);
        return Refuse(SnapshotRequest(RequestOrigin::AdvanceStateCallback), userCancelledError);
    }
    return Deliver(RequestOrigin::AdvanceStateCallback);
}

// Committing must precede the clearing, as the module may have filled its destination buffer just
// before this request. The record's pointers are then nulled because they would point into cleared
// buffers. Observers recognise a refused request by the null regions.
int16_t HostSession::Refuse(RegionRequest request, int16_t code) {
    // The module is done with the buffers it had; nothing new is delivered.
    CommitPending();
    sourceBuffer_.Clear();
    destBuffer_.Clear();
    maskBuffer_.Clear();
    record_.sourcePixels = nullptr;
    record_.destPixels = nullptr;
    record_.maskPixels = nullptr;
    request.result = code;
    Tell([&request](SessionObserver& observer) { observer.RequestServed(request, nullptr); });
    return code;
}

// Copies the request because Deliver later overwrites parts of the record: sourceRowStride here is
// the value from before the delivery. The mask rectangle is copied even without a mask, so
// maskRequested has to be read with it.
RegionRequest HostSession::SnapshotRequest(RequestOrigin origin) const {
    RegionRequest request;
    request.origin = origin;
    request.sourceRect = record_.sourceRect;
    request.sourceFirstPlane = record_.sourceFirstPlane;
    request.sourceLastPlane = record_.sourceLastPlane;
    request.destRect = record_.destRect;
    request.destFirstPlane = record_.destFirstPlane;
    request.destLastPlane = record_.destLastPlane;
    request.maskRequested = record_.hasMask != 0;
    request.maskRect = record_.maskRect;
    request.sourcePadding = record_.sourcePadding;
    request.destPadding = record_.destPadding;
    request.maskPadding = record_.maskPadding;
    request.sourceSampleStep = record_.sourceSampleStep;
    request.maskSampleStep = record_.maskSampleStep;
    request.sourceRowStride = record_.sourceRowStride;
    // Deliveries after Start and Continue are not numbered and carry 0.
    request.number = origin == RequestOrigin::AdvanceStateCallback ? advanceStateCalls_ : 0;
    return request;
}

int16_t HostSession::Deliver(RequestOrigin origin) {
    const ServingScope serving(*this);
    RegionRequest request = SnapshotRequest(origin);
    std::optional<int16_t> answer;
    // The first observer to answer decides and later ones are not asked. An answer of 0 counts
    // too: the module is told of success but gets no buffers.
    Tell([&](SessionObserver& observer) {
        if (!answer) {
            answer = observer.AnswerRequest(request);
        }
    });
    if (answer) {
        return Refuse(request, *answer);
    }

    // Destination buffers are cut from the filtered image, so a request overlapping the last one
    // must find the module's newest pixels there. Serving also reuses destBuffer_, which would
    // overwrite them.
    CommitPending();

    DeliveryShape shape;
    // All observers get the same shape in turn, so a later one sees and can override what an
    // earlier one set.
    Tell([&](SessionObserver& observer) { observer.ShapeDelivery(request, shape); });
    const RegionLayout sourceLayout{record_.sourceRect, record_.sourceFirstPlane,
                                    record_.sourceLastPlane, record_.sourcePadding,
                                    record_.sourceSampleStep};
    const RegionLayout destLayout{record_.destRect, record_.destFirstPlane, record_.destLastPlane,
                                  record_.destPadding, fullSampleStep};
    const RegionLayout maskLayout{record_.maskRect, 0, 0, record_.maskPadding,
                                  record_.maskSampleStep};
    int16_t result = ServeRegion(source_, sourceLayout, shape, sourceBuffer_);
    // The first failure skips the regions after it.
    if (result == 0) {
        result = ServeRegion(filtered_, destLayout, shape, destBuffer_);
    }
    if (result == 0 && record_.hasMask) {
        result = ServeRegion(mask_, maskLayout, shape, maskBuffer_);
    } else {
        // Drops the mask of an earlier delivery, so the observers are not shown stale pixels.
        maskBuffer_.Clear();
    }

    // The old destination is already committed and the new one not yet marked pending, so Refuse
    // discards half-served buffers without writing them to the images.
    if (result != 0) {
        return Refuse(request, result);
    }

    record_.sourcePixels = sourceBuffer_.first;
    record_.sourceRowStride = sourceBuffer_.rowStride;
    record_.destPixels = destBuffer_.first;
    record_.destRowStride = destBuffer_.rowStride;
    if (record_.hasMask) {
        record_.maskPixels = maskBuffer_.first;
        record_.maskRowStride = maskBuffer_.rowStride;
    }
    // Without destination pixels there is nothing to commit later.
    destPending_ = destBuffer_.first != nullptr;
    // Kept apart from the record, because the module writes its next rectangle and planes there
    // before this buffer is committed.
    pendingDestRect_ = record_.destRect;
    pendingDestFirstPlane_ = record_.destFirstPlane;
    pendingDestLastPlane_ = record_.destLastPlane;

    request.result = 0;
    const ServedRegions served{sourceBuffer_.Pixels(), destBuffer_.Pixels(),
                               maskBuffer_.Pixels(),   record_.sourceRowStride,
                               record_.destRowStride,  record_.hasMask ? record_.maskRowStride : 0};
    Tell([&](SessionObserver& observer) { observer.RequestServed(request, &served); });
    return 0;
}

void HostSession::CommitPending() {
    if (!destPending_) {
        return;
    }
    // Cleared first, so the several paths that commit, such as Deliver followed by Refuse, apply a
    // buffer only once.
    destPending_ = false;
    const RegionLayout layout{pendingDestRect_, pendingDestFirstPlane_, pendingDestLastPlane_,
                              paddingZero, fullSampleStep};
    // The loops below read the filtered image, so this has to come first.
    CommitRegion(destBuffer_, layout, filtered_);
    // The output follows the filtered image over the committed pixels, through the mask when
    // the host applies it.
    const int32_t left = std::max<int32_t>(0, layout.rect.left);
    // The rectangle may reach past the image. Columns -4 to 12 in an image 10 wide become 0 to 10,
    // right edge excluded.
    const int32_t right = std::min<int32_t>(output_.width, layout.rect.right);
    const int32_t firstPlane = layout.firstPlane;
    // The last plane is included: planes 1 to 2 make 2.
    const int32_t planes = layout.lastPlane - layout.firstPlane + 1;
    const int32_t step = output_.planes;
    // The test of left against right covers a rectangle lying wholly beside the image: 12 to 20 at
    // width 10 gives left 12 and right 10, and no row is touched.
    for (int32_t y = std::max<int32_t>(0, layout.rect.top);
         y < std::min<int32_t>(output_.height, layout.rect.bottom) && left < right; ++y) {
        const uint8_t* filtered = filtered_.Pixel(left, y) + firstPlane;
        uint8_t* out = output_.Pixel(left, y) + firstPlane;
        if (!blendOutput_) {
            // When all planes are requested the row has no gaps and is copied in one go; 5 pixels
            // of 3 planes are 15 bytes.
            if (planes == step) {
                std::copy(filtered, filtered + size_t(right - left) * size_t(step), out);
                continue;
            }
            // Steps over a whole pixel but copies only the requested planes, leaving the others in
            // the output unchanged.
            for (int32_t x = left; x < right; ++x, filtered += step, out += step) {
                std::copy(filtered, filtered + planes, out);
            }
            continue;
        }
        // Blends from the untouched source and not from the output, so committing the same area
        // again does not apply the mask twice.
        const uint8_t* source = source_.Pixel(left, y) + firstPlane;
        const uint8_t* mask = mask_.Pixel(left, y);
        for (int32_t x = left; x < right; ++x, filtered += step, out += step, source += step) {
            // The mask pointer starts at column left and has one byte per pixel: with left 4,
            // column 6 is at index 2.
            const uint8_t m = mask[x - left];
            for (int32_t plane = 0; plane < planes; ++plane) {
                out[plane] = BlendThroughMask(source[plane], filtered[plane], m);
            }
        }
    }
}

void HostSession::Progress(int32_t done, int32_t total) {
    const ProgressCall call{done, total};
    Tell([&call](SessionObserver& observer) { observer.ProgressReported(call); });
    // The answer is dropped because this callback returns nothing. An observer has to keep its
    // wish to cancel until the next advance-state request asks again.
    AnyCancelRequested();
}

// Knows a single property, the engine thread count at index 0. A count of 0 or less is answered as
// unknown, so the module never receives it as a value.
int16_t HostSession::GetProperty(uint32_t signature, uint32_t key, int32_t index,
                                 int32_t* simpleValue) {
    if (signature != moduleVendorCode || key != engineThreadsKey || index != 0 ||
        setup_.engineThreads <= 0 || simpleValue == nullptr) {
        return propertyUnknownError;
    }
    *simpleValue = setup_.engineThreads;
    return noError;
}

void HostSession::SetProperty(const PropertyCall& call) {
    Tell([&call](SessionObserver& observer) { observer.PropertySet(call); });
}

int16_t HostSession::Display(const DisplayCall& arrived) {
    DisplayCall call = arrived;
    // Stamped before painting, so the time observers see does not include the painting below.
    call.time = std::chrono::steady_clock::now();
    // A call with a device context is painted there, as a host's preview would be.
    if (call.deviceContext != nullptr && call.pixelMap != nullptr && call.sourceRect != nullptr) {
        PaintDisplay(CaptureDisplay(*call.pixelMap,
                                    *static_cast<const DisplayBounds*>(call.sourceRect),
                                    call.destRow, call.destColumn),
                     call.deviceContext);
    }
    int16_t answer = 0;
    Tell([&](SessionObserver& observer) {
        const int16_t seen = observer.Displayed(call);
        // Unlike in Deliver, every observer sees the call; the first non-zero answer is kept, so
        // 0, 5 and 7 give 5.
        if (answer == 0) {
            answer = seen;
        }
    });
    return answer;
}

} // namespace veltane::host
