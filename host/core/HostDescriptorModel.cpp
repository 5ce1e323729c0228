/*
 * Serves descriptors to a module through tables of static procedures that take no store argument,
 * so they all work on the store that MakeCurrent set. The store owns the descriptors and the open
 * tokens, and both are handed out as addresses that are looked up in its lists before use. A
 * reader opens, steps with ReadNextKey, reads the value and closes; a writer gathers entries in
 * its token, and CloseWriter turns them into a stored descriptor. Values read are marked by entry
 * for EntriesTaken.
 */
#include "host/core/HostDescriptorModel.h"

#include <algorithm>
#include <cstring>

#include "host/core/HostResultCodes.h"

namespace veltane::host {

// An open reader or writer. Its address is the token the host hands out.
struct DescriptorStore::Token {
    // Set at opening; a reader procedure refuses a writer's token and the other way round.
    bool writer = false;
    // Borrowed from the store's own descriptors, and null in a writer.
    const Descriptor* reading = nullptr;
    // Index of the entry ReadNextKey gives next, one past `current`.
    size_t next = 0;
    // Null before the first key and after the last, when there is no value to read.
    const DescriptorEntry* current = nullptr;
    Descriptor writing;
};

namespace {
// One pointer for all threads, with no lock around it.
DescriptorStore* currentStore = nullptr;
}

DescriptorStore* DescriptorStore::Current() {
    return currentStore;
}

DescriptorStore* DescriptorStore::MakeCurrent(DescriptorStore* store) {
    // The previous store is returned so that the caller can put it back.
    DescriptorStore* previous = currentStore;
    currentStore = store;
    return previous;
}

// The procedures of the tables. They find the store through the current one and accept only
// tokens that it handed out and that are still open.
struct DescriptorProcs {
    static DescriptorStore::Token* OpenToken(HostDescriptorToken token, bool writer) {
        DescriptorStore* store = DescriptorStore::Current();
        if (store == nullptr || token == nullptr) {
            return nullptr;
        }
        // Only addresses are compared, so a token that is no longer open is not dereferenced, just
        // not found.
        for (const auto& open : store->openTokens_) {
            if (open.get() == token) {
                return open->writer == writer ? open.get() : nullptr;
            }
        }
        return nullptr;
    }

    static void Close(DescriptorStore::Token* token) {
        // This destroys the token, so pointers to it must not be used afterwards.
        DescriptorStore::Current()->openTokens_.remove_if(
            [token](const auto& open) { return open.get() == token; });
    }

    static void Taken(const DescriptorStore::Token* open) {
        // Marks are kept by descriptor, not by token, so they outlast the reader and add up over
        // several readers.
        std::vector<bool>& taken = DescriptorStore::Current()->taken_[open->reading];
        // Growing fills with false and keeps the earlier marks.
        taken.resize(open->reading->entries.size());
        // ReadNextKey has already moved on: after the first key `next` is 1 and entry 0 is marked.
        // Callers check `current` first, so `next` is at least 1 here.
        taken[open->next - 1] = true;
    }

    static HostDescriptorToken HOST_CALL OpenReader(HostDescriptor descriptor,
                                                    const uint32_t* /*keys*/) {
        DescriptorStore* store = DescriptorStore::Current();
        // The list of wanted keys is not used; the reader walks all entries in their stored order.
        const Descriptor* reading = store != nullptr ? store->Find(descriptor) : nullptr;
        if (reading == nullptr) {
            return nullptr;
        }
        auto token = std::make_unique<DescriptorStore::Token>();
        token->reading = reading;
        store->openTokens_.push_back(std::move(token));
        ++store->readersOpened_;
        // The token has its own heap block, so its address holds while other tokens come and go.
        return store->openTokens_.back().get();
    }

    static int16_t HOST_CALL CloseReader(HostDescriptorToken token) {
        DescriptorStore::Token* open = OpenToken(token, false);
        if (open == nullptr) {
            return hostBadRequestError;
        }
        Close(open);
        // The reader is closed whatever result is answered here.
        return DescriptorStore::Current()->readerCloseResult_;
    }

    static uint8_t HOST_CALL ReadNextKey(HostDescriptorToken token, uint32_t* key, uint32_t* type,
                                         int32_t* flags) {
        DescriptorStore::Token* open = OpenToken(token, false);
        // Running past the end clears `current`, so that a value read afterwards is refused
        // instead of repeating the last entry.
        if (open == nullptr || open->next >= open->reading->entries.size()) {
            if (open != nullptr) {
                open->current = nullptr;
            }
            return 0;
        }
        // This points into the entries vector, which must not change while the reader is open.
        open->current = &open->reading->entries[open->next++];
        if (key != nullptr) {
            *key = open->current->key;
        }
        if (type != nullptr) {
            *type = open->current->TypeCode();
        }
        if (flags != nullptr) {
            *flags = 0;
        }
        return 1;
    }

    static int16_t HOST_CALL ReadDouble(HostDescriptorToken token, double* value) {
        DescriptorStore::Token* open = OpenToken(token, false);
        // A token that is not an open reader gets the same answer as a missing key.
        if (open == nullptr || open->current == nullptr) {
            return descriptorNoCurrentKeyError;
        }
        const auto* number = std::get_if<double>(&open->current->value);
        // A null output pointer is answered like a wrong type; either way the entry is not marked
        // as taken.
        if (number == nullptr || value == nullptr) {
            return descriptorWrongTypeError;
        }
        *value = *number;
        Taken(open);
        return 0;
    }

    static int16_t HOST_CALL ReadEnum(HostDescriptorToken token, uint32_t* code) {
        DescriptorStore::Token* open = OpenToken(token, false);
        if (open == nullptr || open->current == nullptr) {
            return descriptorNoCurrentKeyError;
        }
        const auto* enumerated = std::get_if<EnumValue>(&open->current->value);
        if (enumerated == nullptr || code == nullptr) {
            return descriptorWrongTypeError;
        }
        *code = enumerated->code;
        // The module receives the code alone; the enumeration's type is not passed on.
        Taken(open);
        return 0;
    }

    static HostDescriptorToken HOST_CALL OpenWriter() {
        DescriptorStore* store = DescriptorStore::Current();
        if (store == nullptr) {
            return nullptr;
        }
        auto token = std::make_unique<DescriptorStore::Token>();
        token->writer = true;
        store->openTokens_.push_back(std::move(token));
        return store->openTokens_.back().get();
    }

    static int16_t HOST_CALL CloseWriter(HostDescriptorToken token, HostDescriptor* descriptor) {
        DescriptorStore::Token* open = OpenToken(token, true);
        if (open == nullptr) {
            return hostBadRequestError;
        }
        DescriptorStore* store = DescriptorStore::Current();
        // The entries move into the store before Close destroys the token that holds them. The
        // descriptor is stored even when the caller passes no place for its handle.
        HostDescriptor written = store->Add(std::move(open->writing));
        if (descriptor != nullptr) {
            *descriptor = written;
        }
        Close(open);
        return store->writerCloseResult_;
    }

    // Counts the write and answers the failure switch; 0 when the value is to be stored.
    static int16_t WriteResult() {
        DescriptorStore* store = DescriptorStore::Current();
        // Calls refused for a bad token or a null value never get here and are not counted; a
        // write that is made to fail is.
        ++store->writesSeen_;
        if (store->failingWrite_ != 0 && store->writesSeen_ == store->failingWrite_) {
            // Switched off here, so one arming fails one write.
            store->failingWrite_ = 0;
            return store->failingWriteCode_;
        }
        return 0;
    }

    static int16_t HOST_CALL WriteDouble(HostDescriptorToken token, uint32_t key,
                                         const double* value) {
        DescriptorStore::Token* open = OpenToken(token, true);
        if (open == nullptr || value == nullptr) {
            return hostBadRequestError;
        }
        const int16_t result = WriteResult();
        // A failed write leaves the token open with its earlier entries, so the module may go on
        // writing or close it.
        if (result == 0) {
            open->writing.AddDouble(key, *value);
        }
        return result;
    }

    static int16_t HOST_CALL WriteEnum(HostDescriptorToken token, uint32_t key, uint32_t type,
                                       uint32_t code) {
        DescriptorStore::Token* open = OpenToken(token, true);
        if (open == nullptr) {
            return hostBadRequestError;
        }
        const int16_t result = WriteResult();
        if (result == 0) {
            open->writing.AddEnum(key, type, code);
        }
        return result;
    }
};

DescriptorStore::DescriptorStore() {
    // The tables do not remember their store: a call through any of them works on the current one.
    readProcs_.openReader = &DescriptorProcs::OpenReader;
    readProcs_.closeReader = &DescriptorProcs::CloseReader;
    readProcs_.readNextKey = &DescriptorProcs::ReadNextKey;
    readProcs_.readDouble = &DescriptorProcs::ReadDouble;
    readProcs_.readEnum = &DescriptorProcs::ReadEnum;
    writeProcs_.openWriter = &DescriptorProcs::OpenWriter;
    writeProcs_.closeWriter = &DescriptorProcs::CloseWriter;
    writeProcs_.writeDouble = &DescriptorProcs::WriteDouble;
    writeProcs_.writeEnum = &DescriptorProcs::WriteEnum;
}

DescriptorStore::~DescriptorStore() {
    // Later calls then find no store instead of a destroyed one. Another store that is current
    // stays so.
    if (currentStore == this) {
        currentStore = nullptr;
    }
}

HostDescriptor DescriptorStore::Add(Descriptor descriptor) {
    // Each descriptor has its own heap block, so earlier handles stay valid as the list grows.
    descriptors_.push_back(std::make_unique<Descriptor>(std::move(descriptor)));
    return descriptors_.back().get();
}

std::vector<bool> DescriptorStore::EntriesTaken(HostDescriptor descriptor) const {
    const Descriptor* const found = Find(descriptor);
    if (found == nullptr) {
        return {};
    }
    const auto taken = taken_.find(found);
    std::vector<bool> entries = taken != taken_.end() ? taken->second : std::vector<bool>();
    // There is one flag for each entry even if nothing was read: three unread entries give three
    // times false. An unknown handle gives an empty list.
    entries.resize(found->entries.size());
    return entries;
}

const Descriptor* DescriptorStore::Find(HostDescriptor descriptor) const {
    for (const auto& owned : descriptors_) {
        if (owned.get() == descriptor) {
            return owned.get();
        }
    }
    return nullptr;
}

void DescriptorStore::FailWrite(int32_t nth, int16_t code) {
    // Kept as an absolute count: after 3 writes, an nth of 2 stores 5 and the fifth write fails. 0
    // means off.
    failingWrite_ = nth > 0 ? writesSeen_ + nth : 0;
    failingWriteCode_ = code;
}

} // namespace veltane::host
