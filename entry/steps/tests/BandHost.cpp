/*
 * Stands in for the host while a step under test runs: the constructor hooks two callbacks into
 * the record, and each advance-state call records the request, cuts source and destination bands
 * from the source image and points the record at them. What the step writes to the destination
 * band reaches `output` at the next call, so the last band needs an explicit Commit.
 */
#include "entry/steps/tests/BandHost.h"

#include <utility>

namespace {

// The callbacks take no context argument, so they find their host here; a second BandHost would
// take over the first one's calls.
BandHost* activeHost = nullptr;

int16_t HOST_CALL ServeAdvanceState() {
    return activeHost->AdvanceState();
}

void HOST_CALL CountProgress(int32_t, int32_t) {
    ++activeHost->progressCalls;
}

veltane::host::RegionLayout LayoutOf(const HostRect& rect, int16_t firstPlane, int16_t lastPlane) {
    veltane::host::RegionLayout layout;
    layout.rect = rect;
    layout.firstPlane = firstPlane;
    layout.lastPlane = lastPlane;
    return layout;
}

} // namespace

BandHost::BandHost(HostFilterRecord* record_, int16_t height_, int16_t width_, int16_t planes_,
                   std::vector<uint8_t> pixels)
    : record(record_), height(height_), width(width_), planes(planes_),
      source(width_, height_, planes_) {
    source.pixels = std::move(pixels);
    output = source;
    activeHost = this;
    record->advanceStateProc = ServeAdvanceState;
    record->progressProc = CountProgress;
    record->imageHeight = height;
    record->imageWidth = width;
    record->planeCount = planes;
}

BandHost::~BandHost() {
    activeHost = nullptr;
}

int16_t BandHost::AdvanceState() {
    // Must come before the bands are served again, because destBand_ still holds the previous
    // delivery's results.
    Commit();
    requests.push_back({record->sourceRect, record->destRect, record->maskRect,
                        record->sourceFirstPlane, record->sourceLastPlane, record->destFirstPlane,
                        record->destLastPlane, record->sourceSampleStep, record->maskSampleStep});
    // The request is already stored, so a refused call counts too; the count starts at 1, so a
    // failAtCall of 0 matches none.
    if (static_cast<int32_t>(requests.size()) == failAtCall) {
        return failCode;
    }
    const veltane::host::RegionLayout sourceLayout =
        LayoutOf(record->sourceRect, record->sourceFirstPlane, record->sourceLastPlane);
    const veltane::host::RegionLayout destLayout =
        LayoutOf(record->destRect, record->destFirstPlane, record->destLastPlane);
    const int16_t sourceAnswer = veltane::host::ServeRegion(source, sourceLayout, sourceBand_);
    if (sourceAnswer != 0) {
        return sourceAnswer;
    }
    const int16_t destAnswer = veltane::host::ServeRegion(source, destLayout, destBand_);
    if (destAnswer != 0) {
        return destAnswer;
    }
    record->sourcePixels = sourceBand_.data();
    record->sourceRowStride = veltane::host::RegionRowBytes(sourceLayout);
    record->destPixels = destBand_.data();
    record->destRowStride = veltane::host::RegionRowBytes(destLayout);
    pending_ = true;
    pendingLayout_ = destLayout;
    return 0;
}

void BandHost::Commit() {
    if (!pending_) {
        return;
    }
    veltane::host::CommitRegion(destBand_, pendingLayout_, output);
    pending_ = false;
}
