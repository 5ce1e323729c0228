/*
 * Stands in for the host's descriptor procedures in tests. The constructor fills both procedure
 * tables and points the parameter record at one FakeDescriptor, which also serves as the token.
 * Reading steps through its entries: ReadNextKey moves on, and ReadDouble or ReadEnum then
 * delivers the value of the key just returned. Writing appends to its list of writes and answers
 * with prepared results, and the counters let tests check which calls were made.
 */
#include "scripting/tests/FakeDescriptorProcs.h"

namespace {

FakeDescriptor* Open(HostDescriptorToken token) {
    return static_cast<FakeDescriptor*>(token);
}

// The last descriptor handed to openReader / made by openWriter: the utility library opens
// through the table without a context of its own.
FakeDescriptor* openable = nullptr;

// Opening rewinds to the first entry, so the same descriptor can be read again.
HostDescriptorToken HOST_CALL OpenReader(HostDescriptor descriptor, const uint32_t*) {
    FakeDescriptor* const fake = static_cast<FakeDescriptor*>(descriptor);
    ++fake->opens;
    fake->nextEntry = 0;
    return fake;
}

int16_t HOST_CALL CloseReader(HostDescriptorToken token) {
    ++Open(token)->closes;
    return Open(token)->closeResult;
}

uint8_t HOST_CALL ReadNextKey(HostDescriptorToken token, uint32_t* key, uint32_t*, int32_t*) {
    FakeDescriptor* const fake = Open(token);
    // Counted before the end check, so the call that finds no more entries counts too: four
    // entries read to the end give 5.
    ++fake->keyReads;
    if (fake->nextEntry >= fake->entries.size()) {
        return 0;
    }
    *key = fake->entries[fake->nextEntry].key;
    ++fake->nextEntry;
    return 1;
}

// The position has already moved past the key just returned, so its entry lies one back. A key
// must have been read first, or the index would wrap below zero.
const FakeEntry& CurrentEntry(FakeDescriptor* fake) {
    return fake->entries[fake->nextEntry - 1];
}

int16_t HOST_CALL ReadDouble(HostDescriptorToken token, double* value) {
    FakeDescriptor* const fake = Open(token);
    ++fake->doubleReads;
    // An entry marked as unwritten leaves the caller's variable as it was but still reports
    // success.
    if (CurrentEntry(fake).valueWritten) {
        *value = CurrentEntry(fake).value;
    }
    return 0;
}

int16_t HOST_CALL ReadEnum(HostDescriptorToken token, uint32_t* code) {
    FakeDescriptor* const fake = Open(token);
    ++fake->enumReads;
    if (CurrentEntry(fake).valueWritten) {
        *code = CurrentEntry(fake).code;
    }
    return 0;
}

// Takes no argument that could name a descriptor, so a FakeDescriptorHost must have been
// constructed before this is called.
HostDescriptorToken HOST_CALL OpenWriter() {
    ++openable->opens;
    return openable;
}

int16_t HOST_CALL CloseWriter(HostDescriptorToken token, HostDescriptor* descriptor) {
    ++Open(token)->closes;
    *descriptor = token;
    return Open(token)->closeResult;
}

// Must be called after the write has been appended, so the position counts from 1. With two
// prepared results, the second write gets the second one and a third write gets 0.
int16_t WriteResult(FakeDescriptor* fake) {
    const size_t position = fake->writes.size();
    return position <= fake->writeResults.size() ? fake->writeResults[position - 1] : 0;
}

int16_t HOST_CALL WriteDouble(HostDescriptorToken token, uint32_t key, const double* value) {
    FakeDescriptor* const fake = Open(token);
    fake->writes.push_back({key, false, *value, 0, 0});
    return WriteResult(fake);
}

int16_t HOST_CALL WriteEnum(HostDescriptorToken token, uint32_t key, uint32_t type, uint32_t code) {
    FakeDescriptor* const fake = Open(token);
    fake->writes.push_back({key, true, 0.0, type, code});
    return WriteResult(fake);
}

} // namespace

// The parameter record points at members of this object, so the object must stay in place while
// the record is in use.
FakeDescriptorHost::FakeDescriptorHost(int16_t playInfo) {
    readProcs.openReader = OpenReader;
    readProcs.closeReader = CloseReader;
    readProcs.readNextKey = ReadNextKey;
    readProcs.readDouble = ReadDouble;
    readProcs.readEnum = ReadEnum;
    writeProcs.openWriter = OpenWriter;
    writeProcs.closeWriter = CloseWriter;
    writeProcs.writeDouble = WriteDouble;
    writeProcs.writeEnum = WriteEnum;
    params.playInfo = playInfo;
    params.descriptor = &descriptor;
    params.readProcs = &readProcs;
    params.writeProcs = &writeProcs;
    // The host constructed last is the one that OpenWriter uses; with two alive, writes opened
    // through the first one's table go to the second.
    openable = &descriptor;
}
