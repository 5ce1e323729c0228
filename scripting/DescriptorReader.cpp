/*
 * Brings the parameters recorded in a host descriptor into the running filter. ReadScriptParams
 * settles the dialog flag, then fetches key after key and passes each to ReadKey, which reads the
 * value by its kind and stores it in the working values and, if there is one, the parameter block.
 * Numbers are clamped and codes mapped on the way. The walk ends with the last key or once the
 * error slot is no longer 0.
 */
#include "scripting/DescriptorReader.h"

#include <limits>

#include "contract/Vocabulary.h"
#include "scripting/ScriptValues.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

namespace {

constexpr int16_t playInfoShowDialog = 1;

// The host may leave the value unwritten; NaN then marks that nothing was read.
double ReadRecordedDouble(const HostReadDescriptorProcs* procs, HostDescriptorToken token) {
    double recorded = std::numeric_limits<double>::quiet_NaN();
    procs->readDouble(token, &recorded);
    return recorded;
}

// When the host writes nothing the code stays 0, which is mapped like an unknown code.
uint32_t ReadRecordedCode(const HostReadDescriptorProcs* procs, HostDescriptorToken token) {
    uint32_t code = 0;
    procs->readEnum(token, &code);
    return code;
}

void ReadKey(FilterGlobals* globals, const HostReadDescriptorProcs* procs,
             HostDescriptorToken token, uint32_t key) {
    ParamBlock* const block = ParamBlockOf(globals);
    float value = 0.0f;
    switch (key) {
    case radiusKey:
        // A false result, for NaN, leaves both records with their current value.
        if (ScriptedRangeValue(ReadRecordedDouble(procs, token), &value)) {
            globals->radius = value;
            if (block != nullptr) {
                block->radius = value;
            }
        }
        break;
    case thresholdKey:
        if (ScriptedRangeValue(ReadRecordedDouble(procs, token), &value)) {
            globals->threshold = value;
            if (block != nullptr) {
                block->threshold = value;
            }
        }
        break;
    case qualityKey:
        globals->quality = QualityFromCode(ReadRecordedCode(procs, token));
        if (block != nullptr) {
            block->quality = globals->quality;
        }
        break;
    case modeKey:
        globals->mode = ModeFromCode(ReadRecordedCode(procs, token));
        if (block != nullptr) {
            block->mode = globals->mode;
        }
        break;
    default:
        break; // not ours: skipped unread
    }
}

} // namespace

uint8_t HOST_CALL ReadScriptParams(void* runRecord, HostDescriptorParams* params,
                                   HostDescriptorToken* token, int16_t* error) {
    FilterGlobals* const globals = static_cast<FilterGlobals*>(runRecord);
    if (params == nullptr) {
        return *error == 0;
    }
    // This comes before the procedures are checked, so the dialog wish counts even when no values
    // can be read.
    globals->inDialog = params->playInfo == playInfoShowDialog;

    const HostReadDescriptorProcs* const procs = params->readProcs;
    if (procs == nullptr || procs->readNextKey == nullptr || procs->readDouble == nullptr ||
        procs->readEnum == nullptr) {
        return *error == 0;
    }
    uint32_t key = 0;
    // The first key is fetched before the error slot is looked at; with an error already there,
    // one key is consumed and no value is read.
    bool found = procs->readNextKey(*token, &key, nullptr, nullptr) != 0;
    while (found && *error == 0) {
        ReadKey(globals, procs, *token, key);
        found = procs->readNextKey(*token, &key, nullptr, nullptr) != 0;
    }
    return *error == 0;
}
