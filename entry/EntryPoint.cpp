/*
 * Takes each call from the host, runs the step its selector names and hands back one result code.
 * The globals live in a block whose address the host keeps in the data slot between calls; the
 * first call creates it. Every call then points the globals at its own record and clears the
 * result before the dialog layer starts, since the steps read the record through the globals and
 * report through their result.
 */
#include "contract/EntryPoint.h"

#include "contract/UtilityLibrary.h"
#include "contract/Vocabulary.h"
#include "dialog/AboutBox.h"
#include "entry/RunSteps.h"
#include "state/FilterGlobals.h"

FilterGlobals* currentGlobals = nullptr;

namespace {

// The about call passes a record of another type, so the services pointer must be read through the
// matching layout; any other selector, even an unknown one, is taken to carry a filter record.
void* DialogLayerArgument(int16_t selector, void* record) {
    if (selector == SelectorAbout) {
        return static_cast<HostAboutRecord*>(record)->hostServices;
    }
    return static_cast<HostFilterRecord*>(record)->hostServices;
}

void RunStep(int16_t selector, FilterGlobals* globals) {
    switch (selector) {
    case SelectorAbout:
        // The about call succeeds whatever the box does.
        ShowAboutBox(globals);
        break;
    case SelectorParameters:
        ParametersStep(globals);
        break;
    case SelectorPrepare:
        PrepareStep(globals);
        break;
    case SelectorStart:
        StartStep(globals);
        break;
    case SelectorContinue:
        ContinueStep(globals);
        break;
    case SelectorFinish:
        FinishStep(globals);
        break;
    default:
        globals->result = unknownSelectorError;
        break;
    }
}

} // namespace

extern "C" void HOST_CALL ENTRYPOINT(int16_t selector, void* record, intptr_t* dataSlot,
                                     int16_t* result) {
    if (*dataSlot == 0) {
        auto* created = static_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
        // Without globals the code goes straight to the host. The slot stays 0, so the next call
        // tries the allocation again.
        if (created == nullptr) {
            *result = outOfMemoryError;
            return;
        }
        created->inDialog = false;
        *dataSlot = reinterpret_cast<intptr_t>(created);
    }

    currentGlobals = reinterpret_cast<FilterGlobals*>(*dataSlot);
    currentGlobals->hostRecord = record;
    currentGlobals->result = noError;

    void* hostServices = DialogLayerArgument(selector, record);
    if (InitializePIExpressDialogs(hostServices) != 0) {
        currentGlobals->result = missingHostFacilityError;
    } else {
        RunStep(selector, currentGlobals);
    }
    // Runs on both paths, also when the initialization reported an error.
    DeinitializePIExpressDialogs(hostServices);

    *result = currentGlobals->result;
}
