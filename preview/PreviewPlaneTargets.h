// The preview's one-byte planes that a copy fills, each with the byte of a delivered pixel it
// takes: the transparency plane, then the layer masks, then the inverted layer masks.
#pragma once

#include <cstdint>

#include "pixels/PreviewBuffers.h"

struct HostFilterRecord;

// More layer planes than this are left out of the copies: no host has that many masks.
constexpr int32_t mostPlaneTargets = 32;

struct PlaneTargetList {
    PreviewPlaneTarget targets[mostPlaneTargets];
    int32_t count;
};

// The planes a fetch of the source fills, by the source layer's counts. Only planes that were
// allocated and whose byte lies inside a delivered pixel of `pixelBytes` are listed.
PlaneTargetList SourcePlaneTargets(const HostFilterRecord* record, int32_t pixelBytes);

// The planes the filtered region fills, by the destination layer's counts and only when the
// destination request carried the layer's planes; never past the entries of a plane array.
PlaneTargetList ResultPlaneTargets(const HostFilterRecord* record, int32_t pixelBytes);

// The preview's buffers with the given planes, at the current view's strides.
PreviewBuffers PreviewBuffersWith(const PlaneTargetList& planes);
