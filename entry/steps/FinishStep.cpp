/*
 * Ends a run by having the utility library write the script descriptors through WriteScriptParams;
 * the code left behind becomes the step's result.
 */
#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "entry/RunSteps.h"
#include "scripting/DescriptorWriter.h"
#include "state/FilterGlobals.h"

void FinishStep(FilterGlobals* globals) {
    HostFilterRecord* const record = FilterRecordOf(globals);
    // Preset, so the step succeeds if nothing stores a code.
    int16_t writeResult = noError;
    UtilWriteDescriptors(globals, record->descriptorParams, record->descriptorSupport,
                         WriteScriptParams, &writeResult);
    globals->result = writeResult;
}
