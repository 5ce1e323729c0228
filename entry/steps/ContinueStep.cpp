#include "adapter/HostEngineAdapter.h"
#include "contract/HostRecord.h"
#include "dialog/DialogRunner.h"
#include "entry/RunSteps.h"
#include "entry/steps/RegionRequests.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

namespace {

constexpr int32_t unitSampleStep = 65536; // 1.0 in 16.16

} // namespace

void ContinueStep(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);

    if (globals->inDialog) {
        // Any end other than OK is the run's result, and the host gets no more regions.
        globals->result = static_cast<int16_t>(RunParameterDialog());
        if (globals->result != 0) {
            EmptyRegionRequests(record);
            return;
        }
    }

    globals->inDialog = false;
    LoadParams(globals);

    RequestFirstRow(record);
    record->sourceSampleStep = unitSampleStep;
    record->maskSampleStep = unitSampleStep;
    if (record->hasMask) {
        // The run never reads the mask: ask for an empty rectangle of it.
        record->maskRect = record->sourceRect;
        record->maskRect.bottom = record->maskRect.top;
    }

    const HostRect& area = record->filterRect;
    RunWholeImage(globals, area.bottom - area.top, area.right - area.left);

    EndRegionRequests(record);
}
