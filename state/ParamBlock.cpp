/*
 * Moves the filter parameters between the working values and the host's block, finding the block
 * anew through the host record each time.
 */
#include "state/ParamBlock.h"

#include <cstring>

#include "contract/HostRecord.h"
#include "state/FilterGlobals.h"

ParamBlock* ParamBlockOf(const FilterGlobals* globals) {
    const Handle handle = FilterRecordOf(globals)->parameters;
    if (handle == nullptr) {
        return nullptr;
    }
    // The handle points to the block's address, hence the second dereference after the null check.
    return reinterpret_cast<ParamBlock*>(*handle);
}

void LoadParams(FilterGlobals* globals) {
    const ParamBlock* const block = ParamBlockOf(globals);
    if (block == nullptr) {
        return;
    }
    // memcpy keeps every bit pattern, signalling NaNs included.
    std::memcpy(&globals->radius, &block->radius, sizeof(float));
    std::memcpy(&globals->threshold, &block->threshold, sizeof(float));
    globals->quality = block->quality;
    globals->mode = block->mode;
}

void StoreParams(FilterGlobals* globals, bool defaults) {
    ParamBlock* const block = ParamBlockOf(globals);
    if (block == nullptr) {
        return;
    }
    // Storing defaults leaves the working values as they are; LoadParams afterwards brings them
    // in.
    if (defaults) {
        *block = {defaultRadius, defaultThreshold, defaultQuality, defaultMode};
    } else {
        *block = {globals->radius, globals->threshold, globals->quality, globals->mode};
    }
}
