// A host's descriptor procedures in miniature, for the scripting and step tests: a list of
// entries to read, a log of what was written, and the calls the module made.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/HostDescriptors.h"

struct FakeEntry {
    uint32_t key;
    double value;             // read by readDouble
    uint32_t code;            // read by readEnum
    bool valueWritten = true; // false: the read procedure leaves the variable alone
};

struct FakeWrite {
    uint32_t key;
    bool isEnum;
    double value;
    uint32_t type;
    uint32_t code;
};

// One open descriptor; the token the procedures receive is its address.
struct FakeDescriptor {
    std::vector<FakeEntry> entries;
    size_t nextEntry = 0;
    int32_t doubleReads = 0;
    int32_t enumReads = 0;
    int32_t keyReads = 0;

    std::vector<FakeWrite> writes;
    // Result of each write by position (1-based); writes beyond answer 0.
    std::vector<int16_t> writeResults;

    int16_t closeResult = 0;
    int32_t opens = 0;
    int32_t closes = 0;
};

// Procedure tables over `descriptor`. The open entries hand out its address as token; the
// parameters record points at the tables and carries `playInfo`.
struct FakeDescriptorHost {
    explicit FakeDescriptorHost(int16_t playInfo = 0);
    FakeDescriptorHost(const FakeDescriptorHost&) = delete;
    FakeDescriptorHost& operator=(const FakeDescriptorHost&) = delete;

    FakeDescriptor descriptor;
    HostReadDescriptorProcs readProcs{};
    HostWriteDescriptorProcs writeProcs{};
    HostDescriptorParams params{};
    HostDescriptorToken token = &descriptor;
};
