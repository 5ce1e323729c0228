#include "host/program/tests/EngineDirect.h"

#include <algorithm>
#include <vector>

#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"

using veltane::host::Image8;

namespace {

// Serves each band's rows from the unchanged image and keeps the destination rows until the
// next request, when they are written into the output.
struct BandHost {
    const Image8* image = nullptr;
    AreaRect area;
    Image8 output;
    std::vector<uint8_t> source;
    std::vector<uint8_t> dest;
    int32_t destTop = 0;
    int32_t destRows = 0;
    int32_t bands = 0;

    size_t RowBytes() const { return size_t(area.right - area.left) * size_t(image->planes); }

    void Commit() {
        for (int32_t row = 0; row < destRows; ++row) {
            std::copy_n(dest.begin() + std::ptrdiff_t(row * RowBytes()), RowBytes(),
                        output.Pixel(area.left, destTop + row));
        }
        destRows = 0;
    }
};

int16_t ServeBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    BandHost& host = *static_cast<BandHost*>(context);
    host.Commit();
    ++host.bands;
    const size_t rowBytes = host.RowBytes();
    const int32_t sourceRows = request->sourceBottom - request->sourceTop;
    host.source.resize(size_t(sourceRows) * rowBytes);
    for (int32_t row = 0; row < sourceRows; ++row) {
        const uint8_t* from = host.image->Pixel(host.area.left, request->sourceTop + row);
        std::copy_n(from, rowBytes, host.source.begin() + std::ptrdiff_t(row * rowBytes));
    }
    host.destTop = request->destTop;
    host.destRows = request->destBottom - request->destTop;
    host.dest.assign(size_t(host.destRows) * rowBytes, 0);
    delivery->sourcePixels = host.source.data();
    delivery->sourceRowStride = int32_t(rowBytes);
    delivery->destPixels = host.dest.data();
    delivery->destRowStride = int32_t(rowBytes);
    return 0;
}

void IgnoreProgress(void*, int32_t, int32_t) {}

} // namespace

EngineRun RunEngineDirectly(const Image8& image, const AreaRect& area,
                            const EngineParameters& parameters, int32_t memoryLimit) {
    BandHost host;
    host.image = &image;
    host.area = area;
    host.output = image;

    EngineSeam seam = {};
    seam.destFirstPlane = 0;
    seam.destLastPlane = int16_t(image.planes - 1);
    seam.bufferBudget = memoryLimit / 4;
    seam.filterTop = int16_t(area.top);
    seam.radius = parameters.radius;
    seam.threshold = parameters.threshold;
    seam.quality = parameters.quality;
    seam.mode = parameters.mode;
    seam.inDialog = false;
    seam.context = &host;
    seam.requestBand = ServeBand;
    seam.reportProgress = IgnoreProgress;

    EngineRun run;
    run.result = SmoothArea(&seam, area.bottom - area.top, area.right - area.left);
    host.Commit();
    run.output = std::move(host.output);
    run.bands = host.bands;
    return run;
}
