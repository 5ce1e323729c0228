// The serve log's lines: numbers, rectangles, planes, result, strides and offsets, with "-"
// for what was not asked for or not delivered.
#include "host/program/ServeLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using veltane::host::RegionRequest;
using veltane::host::RequestOrigin;
using veltane::host::ServedRegions;

// Log lines are checked by varying one base request and comparing the whole tab-separated line.
// The base reads rows 3 to 8 to produce rows 4 to 7 of 40 columns, one more row above and below.
// The first source plane, the mask and the result keep their defaults, which the expected lines
// show as 0, "-" and 0.
RegionRequest Band() {
    RegionRequest request;
    request.number = 12;
    request.sourceRect = HostRect{3, 0, 9, 40};
    request.sourceLastPlane = 2;
    request.destRect = HostRect{4, 0, 8, 40};
    request.destFirstPlane = 1;
    request.destLastPlane = 2;
    return request;
}

TEST(KrfhostServeLog, ALineForEachKindOfRequest) {
    // The alignment fixes the offsets in the expected lines. Modulo 64 the source at 5 gives 5,
    // the destination at 64 gives 0 and the mask at 130 gives 2; without it they would depend on
    // where the array lands.
    alignas(64) static uint8_t memory[256] = {};
    ServedRegions served;
    served.source = std::span<const uint8_t>(memory + 5, 10);
    served.sourceRowBytes = 133;
    served.dest = std::span<const uint8_t>(memory + 64, 10);
    served.destRowBytes = 80;

    RegionRequest masked = Band();
    masked.maskRequested = true;
    masked.maskRect = HostRect{4, 0, 8, 40};
    ServedRegions withMask = served;
    withMask.mask = std::span<const uint8_t>(memory + 130, 10);
    withMask.maskRowBytes = 41;

    RegionRequest refused = Band();
    refused.result = -108;

    // For these two origins a word takes the place of the number, so the 0 never shows in the
    // line.
    RegionRequest start = Band();
    start.origin = RequestOrigin::AfterStart;
    start.number = 0;
    RegionRequest more = start;
    more.origin = RequestOrigin::AfterContinue;

    // Columns are number or origin, then rectangle and planes for source, destination and mask,
    // then the result, then stride and offset for the same three. The refused row passes null for
    // the served regions, so its last six columns are "-" while what was asked for still appears.
    const struct {
        const char* name;
        RegionRequest request;
        const ServedRegions* served;
        std::string line;
    } rows[] = {
        {"band", Band(), &served, "12\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t-\t-\t0\t133\t5\t80\t0\t-\t-"},
        {"masked", masked, &withMask,
         "12\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t4,0,8,40\t0-0\t0\t133\t5\t80\t0\t41\t2"},
        {"refused", refused, nullptr,
         "12\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t-\t-\t-108\t-\t-\t-\t-\t-\t-"},
        {"afterStart", start, &served,
         "start\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t-\t-\t0\t133\t5\t80\t0\t-\t-"},
        {"afterContinue", more, &served,
         "continue\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t-\t-\t0\t133\t5\t80\t0\t-\t-"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ServeLog::LineOf(row.request, row.served), row.line) << row.name;
    }
    // Nothing delivered for an empty rectangle: no stride, no address.
    ServedRegions sourceOnly = served;
    // destRowBytes is still 80 here: the empty span alone turns both destination columns into "-",
    // and the source keeps 133 and 5.
    sourceOnly.dest = {};
    EXPECT_EQ(ServeLog::LineOf(Band(), &sourceOnly),
              "12\t3,0,9,40\t0-2\t4,0,8,40\t1-2\t-\t-\t0\t133\t5\t-\t-\t-\t-");
}

} // namespace
