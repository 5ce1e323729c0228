#include "contract/HostRecord.h"
#include "entry/RunSteps.h"
#include "entry/steps/RegionRequests.h"
#include "state/FilterGlobals.h"

namespace {

// Let the host fill pixels outside the image its own way.
constexpr int16_t hostDefaultPadding = -1;

} // namespace

void StartStep(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);
    RequestFirstRow(record);
    record->sourcePadding = hostDefaultPadding;
    record->destPadding = hostDefaultPadding;
    record->maskPadding = hostDefaultPadding;
    if (record->hasMask) {
        record->maskRect = record->sourceRect;
    }
}
