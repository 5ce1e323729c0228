#include "entry/steps/tests/BandHost.h"

#include <utility>

namespace {

BandHost* activeHost = nullptr;

int16_t HOST_CALL ServeAdvanceState() {
    return activeHost->AdvanceState();
}

void HOST_CALL CountProgress(int32_t, int32_t) {
    ++activeHost->progressCalls;
}

// The rows and planes of a rectangle, packed.
void CopyRect(const std::vector<uint8_t>& from, int16_t width, int16_t planes, const HostRect& rect,
              int16_t firstPlane, int16_t lastPlane, std::vector<uint8_t>* to) {
    to->clear();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            for (int32_t p = firstPlane; p <= lastPlane; ++p) {
                to->push_back(from[(y * width + x) * planes + p]);
            }
        }
    }
}

} // namespace

BandHost::BandHost(HostFilterRecord* record_, int16_t height_, int16_t width_, int16_t planes_,
                   std::vector<uint8_t> pixels)
    : record(record_), height(height_), width(width_), planes(planes_), source(std::move(pixels)),
      output(source) {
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
    Commit();
    requests.push_back({record->sourceRect, record->destRect, record->maskRect,
                        record->sourceFirstPlane, record->sourceLastPlane, record->destFirstPlane,
                        record->destLastPlane, record->sourceSampleStep, record->maskSampleStep});
    if (static_cast<int32_t>(requests.size()) == failAtCall) {
        return failCode;
    }
    const HostRect& s = record->sourceRect;
    const HostRect& d = record->destRect;
    CopyRect(source, width, planes, s, record->sourceFirstPlane, record->sourceLastPlane,
             &sourceBand_);
    CopyRect(source, width, planes, d, record->destFirstPlane, record->destLastPlane, &destBand_);
    record->sourcePixels = sourceBand_.data();
    record->sourceRowStride =
        (s.right - s.left) * (record->sourceLastPlane - record->sourceFirstPlane + 1);
    record->destPixels = destBand_.data();
    record->destRowStride =
        (d.right - d.left) * (record->destLastPlane - record->destFirstPlane + 1);
    pending_ = true;
    pendingRect_ = d;
    pendingFirstPlane_ = record->destFirstPlane;
    pendingLastPlane_ = record->destLastPlane;
    return 0;
}

void BandHost::Commit() {
    if (!pending_) {
        return;
    }
    size_t next = 0;
    for (int32_t y = pendingRect_.top; y < pendingRect_.bottom; ++y) {
        for (int32_t x = pendingRect_.left; x < pendingRect_.right; ++x) {
            for (int32_t p = pendingFirstPlane_; p <= pendingLastPlane_; ++p) {
                output[(y * width + x) * planes + p] = destBand_[next++];
            }
        }
    }
    pending_ = false;
}
