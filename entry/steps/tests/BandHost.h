// Plays the host's advance-state callback for a run over a small image: delivers exactly the
// requested rows and planes, commits the destination of each delivery at the next one, and
// keeps a snapshot of the request fields at every call.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/HostRecord.h"

struct RequestSnapshot {
    HostRect sourceRect;
    HostRect destRect;
    HostRect maskRect;
    int16_t sourceFirstPlane;
    int16_t sourceLastPlane;
    int16_t destFirstPlane;
    int16_t destLastPlane;
    int32_t sourceSampleStep;
    int32_t maskSampleStep;
};

struct BandHost {
    // Serves `record` from `pixels` (height × width × planes, interleaved) until destroyed.
    BandHost(HostFilterRecord* record, int16_t height, int16_t width, int16_t planes,
             std::vector<uint8_t> pixels);
    ~BandHost();
    BandHost(const BandHost&) = delete;
    BandHost& operator=(const BandHost&) = delete;

    int16_t AdvanceState();
    void Commit(); // the last delivery's destination into `output`

    HostFilterRecord* record;
    int16_t height;
    int16_t width;
    int16_t planes;
    std::vector<uint8_t> source;
    std::vector<uint8_t> output; // starts as a copy of the source

    // The call (1-based) that answers `failCode` instead of delivering.
    int32_t failAtCall = 0;
    int16_t failCode = 0;

    std::vector<RequestSnapshot> requests;
    int32_t progressCalls = 0;

private:
    std::vector<uint8_t> sourceBand_;
    std::vector<uint8_t> destBand_;
    bool pending_ = false;
    HostRect pendingRect_{};
    int16_t pendingFirstPlane_ = 0;
    int16_t pendingLastPlane_ = 0;
};
