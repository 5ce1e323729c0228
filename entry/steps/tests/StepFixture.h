// A run record and a host record owned by the test, with the host's callbacks present, the
// preview back to its load-time state and our utility library's test switches reset.
#pragma once

#include <gtest/gtest.h>

#include "contract/HostRecord.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

class StepFixture : public testing::Test {
protected:
    StepFixture();
    ~StepFixture() override;

    // Gives the record a parameters handle from the utility library holding `values`.
    void GiveBlock(const ParamBlock& values);
    ParamBlock& Block() { return *reinterpret_cast<ParamBlock*>(*record.parameters); }

    HostFilterRecord record{};
    FilterGlobals globals{};
};

// Callbacks that answer without doing anything.
int16_t HOST_CALL IdleAdvanceState();
int16_t HOST_CALL IdleDisplay(const DisplayPixelMap*, const void*, int32_t, int32_t, void*);
