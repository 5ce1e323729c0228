/*
 * Readies a run in a fixed order: parameter block, script descriptors, working parameters, host
 * check, memory budget. A failure at any point leaves its code in the result and skips the rest.
 */
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/AdvanceStateCheck.h"
#include "entry/steps/PreviewReservation.h"
#include "scripting/DescriptorReader.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

void PrepareStep(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);

    // A replay may come without a Parameters call: the defaults then, and the dialog unless the
    // descriptor says otherwise.
    if (ParamBlockOf(globals) == nullptr) {
        ParametersStep(globals);
        if (globals->result != noError) {
            return;
        }
    }

    int16_t readResult = noError;
    UtilReadDescriptors(globals, record->descriptorParams, record->descriptorSupport,
                        ReadScriptParams, &readResult);
    globals->result = readResult;
    if (globals->result != noError) {
        return;
    }

    // Comes after the descriptors have been read, so the working values are not loaded ahead of a
    // script's.
    LoadParams(globals);

    if (!HostCanAdvanceState(record)) {
        globals->result = missingHostFacilityError;
        return;
    }

    // A quarter of the limit, so 40000000 bytes give 10000000. It must be set before
    // ReservePreviewMemory, which adds to it.
    record->bufferBudget = record->memoryLimit / 4;
    if (globals->inDialog) {
        ReservePreviewMemory(globals);
    }
}
