/*
 * Makes sure a parameter block exists, creating one with defaults if needed, and marks the run as
 * one that shows the dialog. PrepareStep also calls this when no block exists yet.
 */
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "entry/steps/AdvanceStateCheck.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

void ParametersStep(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);

    // A handle whose block is gone holds no parameters either: start again from the defaults.
    if (ParamBlockOf(globals) == nullptr) {
        const Handle created = NewHandle(sizeof(ParamBlock));
        // A handle points to a pointer, so both levels are checked before use.
        if (created == nullptr || *created == nullptr) {
            globals->result = outOfMemoryError;
            return;
        }
        record->parameters = created;
        StoreParams(globals, true);
        LoadParams(globals);
    }

    // Makes PrepareStep reserve preview memory and ContinueStep open the dialog, unless the flag
    // is changed in between.
    globals->inDialog = true;

    if (!HostCanAdvanceState(record)) {
        globals->result = missingHostFacilityError;
    }
}
