/*
 * Records the confirmed parameters in the host's descriptor. WriteScriptParams takes them from the
 * parameter block, not from the working values, and turns the two enumerations into their codes
 * before writing.
 */
#include "scripting/DescriptorWriter.h"

#include "contract/Vocabulary.h"
#include "scripting/ScriptValues.h"
#include "state/ParamBlock.h"

namespace {

constexpr int16_t recordInfoDefault = 0;

} // namespace

uint8_t HOST_CALL WriteScriptParams(void* runRecord, HostDescriptorParams* params,
                                    HostDescriptorToken* token, int16_t* error) {
    FilterGlobals* const globals = static_cast<FilterGlobals*>(runRecord);
    if (params == nullptr) {
        return *error == 0;
    }
    // Set before the checks below, so it holds even when nothing can be recorded.
    params->recordInfo = recordInfoDefault;

    // The block holds what the run confirmed; without one there is nothing to record.
    const ParamBlock* const block = ParamBlockOf(globals);
    const HostWriteDescriptorProcs* const procs = params->writeProcs;
    if (block == nullptr || procs == nullptr || procs->writeDouble == nullptr ||
        procs->writeEnum == nullptr) {
        return *error == 0;
    }

    // The host procedure takes a pointer to a double, so the floats are first widened into locals
    // that last through the calls.
    const double radius = block->radius;
    const double threshold = block->threshold;
    *error = procs->writeDouble(*token, radiusKey, &radius);
    *error = procs->writeDouble(*token, thresholdKey, &threshold);
    *error = procs->writeEnum(*token, qualityKey, qualityEnumType, CodeFromQuality(block->quality));
    *error = procs->writeEnum(*token, modeKey, modeEnumType, CodeFromMode(block->mode));
    return *error == 0;
}
