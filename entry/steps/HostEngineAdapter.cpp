/*
 * Connects the portable engine to the host by filling an EngineSeam from the host record and the
 * working parameters, then calling SmoothArea. The record also travels as the seam's context, and
 * the band and progress callbacks cast it back to reach the host's own procedures. The engine's
 * status ends up in the globals' result.
 */
#include "entry/steps/HostEngineAdapter.h"

#include "contract/HostRecord.h"
#include "contract/UtilityLibrary.h"
#include "engine/BandDriver.h"
#include "engine/EngineSeam.h"
#include "entry/FilterGlobals.h"
#include "preview/BusyLine.h"

namespace {

int16_t RequestHostBand(void* context, const BandRequest* request, BandDelivery* delivery) {
    HostFilterRecord* const record = static_cast<HostFilterRecord*>(context);
    // Only the rows change; left and right stay as the record had them. The rectangles must be in
    // place before advanceStateProc runs, because they are the request.
    record->sourceRect.top = request->sourceTop;
    record->sourceRect.bottom = request->sourceBottom;
    record->destRect.top = request->destTop;
    record->destRect.bottom = request->destBottom;
    const int16_t code = record->advanceStateProc();
    // Read after the call, since the host may supply other buffers and strides for each band. They
    // are passed on whatever the code, so the caller has to check it first.
    delivery->sourcePixels = record->sourcePixels;
    delivery->sourceRowStride = record->sourceRowStride;
    delivery->destPixels = record->destPixels;
    delivery->destRowStride = record->destRowStride;
    return code;
}

void ReportHostProgress(void* context, int32_t done, int32_t total) {
    static_cast<HostFilterRecord*>(context)->progressProc(done, total);
}

int32_t HostTickCount(void*) {
    return TickCount();
}

// The preview's sign of life while the engine filters for it.
void BlinkBusyLine(void*) {
    ToggleBusyLine(false);
}

} // namespace

void RunWholeImage(FilterGlobals* globals, int32_t height, int32_t width) {
    HostFilterRecord* const record = FilterRecordOf(globals);
    // allocate and release stay null here, which makes AllocRows use the standard allocator.
    EngineSeam seam = {};
    seam.destFirstPlane = record->destFirstPlane;
    seam.destLastPlane = record->destLastPlane;
    seam.bufferBudget = record->bufferBudget;
    seam.filterTop = record->filterRect.top;
    seam.sourcePixels = record->sourcePixels;
    seam.sourceRowStride = record->sourceRowStride;
    seam.destPixels = record->destPixels;
    seam.destRowStride = record->destRowStride;
    seam.radius = globals->radius;
    seam.threshold = globals->threshold;
    seam.quality = globals->quality;
    seam.mode = globals->mode;
    seam.inDialog = globals->inDialog;
    // Must be the host record: RequestHostBand and ReportHostProgress cast it back without a
    // check.
    seam.context = record;
    seam.requestBand = RequestHostBand;
    seam.reportProgress = ReportHostProgress;
    seam.tickCount = HostTickCount;
    seam.toggleBusyLine = BlinkBusyLine;
    globals->result = SmoothArea(&seam, height, width);
}
