// The host's scripting descriptor interface: the parameters record reached through
// descriptorParams and the host's reader and writer procedure tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/HostRecord.h"
#include "contract/Vocabulary.h"

// Opaque host values: a descriptor, and the tokens of an open reader or writer.
using HostDescriptor = void*;
using HostDescriptorToken = void*;

using OpenReaderProc = HostDescriptorToken(HOST_CALL*)(HostDescriptor descriptor,
                                                       const uint32_t* keys);
using CloseReaderProc = int16_t(HOST_CALL*)(HostDescriptorToken token);
using ReadNextKeyProc = uint8_t(HOST_CALL*)(HostDescriptorToken token, uint32_t* key,
                                            uint32_t* type, int32_t* flags);
using ReadDoubleProc = int16_t(HOST_CALL*)(HostDescriptorToken token, double* value);
using ReadEnumProc = int16_t(HOST_CALL*)(HostDescriptorToken token, uint32_t* code);

using OpenWriterProc = HostDescriptorToken(HOST_CALL*)();
using CloseWriterProc = int16_t(HOST_CALL*)(HostDescriptorToken token, HostDescriptor* descriptor);
using WriteDoubleProc = int16_t(HOST_CALL*)(HostDescriptorToken token, uint32_t key,
                                            const double* value);
using WriteEnumProc = int16_t(HOST_CALL*)(HostDescriptorToken token, uint32_t key, uint32_t type,
                                          uint32_t code);

#pragma pack(push, 1)
// Entries at 0 and 4 open and close a reader for the utility library; the module calls the
// entries at 12, 20 and 40.
struct HostReadDescriptorProcs {
    OpenReaderProc openReader;
    CloseReaderProc closeReader;
    void* reserved08;
    ReadNextKeyProc readNextKey;
    void* reserved10;
    ReadDoubleProc readDouble;
    void* reserved18[4];
    ReadEnumProc readEnum;
};

// Entries at 0 and 4 open and close a writer for the utility library; the module calls the
// entries at 16 and 36.
struct HostWriteDescriptorProcs {
    OpenWriterProc openWriter;
    CloseWriterProc closeWriter;
    void* reserved08[2];
    WriteDoubleProc writeDouble;
    void* reserved14[4];
    WriteEnumProc writeEnum;
};

struct HostDescriptorParams {
    int16_t version;
    int16_t playInfo;   // 1: show the dialog on replay
    int16_t recordInfo; // how the host treats the dialog when recording
    int16_t reserved06;
    HostDescriptor descriptor; // handed in for reading; receives the written one
    HostWriteDescriptorProcs* writeProcs;
    HostReadDescriptorProcs* readProcs;
};
#pragma pack(pop)

static_assert(offsetof(HostReadDescriptorProcs, readNextKey) == 12);
static_assert(offsetof(HostReadDescriptorProcs, readDouble) == 20);
static_assert(offsetof(HostReadDescriptorProcs, readEnum) == 40);
static_assert(offsetof(HostWriteDescriptorProcs, writeDouble) == 16);
static_assert(offsetof(HostWriteDescriptorProcs, writeEnum) == 36);
static_assert(offsetof(HostDescriptorParams, playInfo) == 2);
static_assert(offsetof(HostDescriptorParams, recordInfo) == 4);
static_assert(offsetof(HostDescriptorParams, writeProcs) == 12);
static_assert(offsetof(HostDescriptorParams, readProcs) == 16);

// The module's reader or writer, called back by UtilReadDescriptors / UtilWriteDescriptors
// with the module's run record (opaque to the library and the host) and the address of the
// open token; returns non-zero when the error slot holds 0.
using DescriptorCallback = uint8_t(HOST_CALL*)(void* runRecord, HostDescriptorParams* params,
                                               HostDescriptorToken* token, int16_t* error);
