// A run record, a host record and a parameter block wired together, with descriptor procedures
// over a list of entries.
#pragma once

#include <gtest/gtest.h>

#include "contract/HostRecord.h"
#include "scripting/tests/FakeDescriptorProcs.h"
#include "state/FilterGlobals.h"
#include "state/ParamBlock.h"

class ScriptingFixture : public testing::Test {
protected:
    ScriptingFixture() {
        record.parameters = &master;
        globals.hostRecord = &record;
    }

    // Distinct values in both records, none of them a value any descriptor here carries.
    void FillRecords() {
        block = {11.5f, 42.25f, 15, 1};
        globals.radius = 12.5f;
        globals.threshold = 43.25f;
        globals.quality = 40;
        globals.mode = 2;
    }

    ParamBlock block{};
    char* master = reinterpret_cast<char*>(&block);
    HostFilterRecord record{};
    FilterGlobals globals{};
    FakeDescriptorHost host;
};
