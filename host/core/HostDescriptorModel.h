// The host's scripting descriptors: ordered lists of keyed, typed values, and the reader and
// writer procedure tables through which the utility library and the module reach them.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "contract/HostDescriptors.h"
#include "host/core/Descriptor.h"

namespace veltane::host {

// Owns every descriptor of a session (the one handed in, the ones written), hands out their
// opaque HostDescriptor values, and provides the procedure tables. The procedures reach the store
// through their token, or, for openWriter, through the store made current by the session.
class DescriptorStore {
public:
    DescriptorStore();
    DescriptorStore(const DescriptorStore&) = delete;
    DescriptorStore& operator=(const DescriptorStore&) = delete;
    ~DescriptorStore();

    HostDescriptor Add(Descriptor descriptor);
    // The descriptor behind an opaque value, or null when it is not one of this store's.
    const Descriptor* Find(HostDescriptor descriptor) const;

    HostReadDescriptorProcs* ReadProcs() { return &readProcs_; }
    HostWriteDescriptorProcs* WriteProcs() { return &writeProcs_; }

    // Failure switches: what closeReader / closeWriter answer (0 by default), and the nth write
    // (1: the next one) of either kind answering with a code instead of storing the value.
    void SetReaderCloseResult(int16_t code) { readerCloseResult_ = code; }
    void SetWriterCloseResult(int16_t code) { writerCloseResult_ = code; }
    void FailWrite(int32_t nth, int16_t code);

    // Which entries of one of the store's descriptors a module read with the procedure of the
    // entry's own type, by position; an entry it skipped or read as another type was not taken.
    std::vector<bool> EntriesTaken(HostDescriptor descriptor) const;

    // Bookkeeping for tests: readers opened, and the readers and writers still open.
    int32_t ReadersOpened() const { return readersOpened_; }
    int32_t OpenTokens() const { return int32_t(openTokens_.size()); }

    // Made current by HostSession around each module call.
    static DescriptorStore* Current();
    static DescriptorStore* MakeCurrent(DescriptorStore* store); // returns the previous one

    struct Token;

private:
    friend struct DescriptorProcs;

    HostReadDescriptorProcs readProcs_{};
    HostWriteDescriptorProcs writeProcs_{};
    std::list<std::unique_ptr<Descriptor>> descriptors_;
    std::list<std::unique_ptr<Token>> openTokens_;
    std::map<const Descriptor*, std::vector<bool>> taken_;
    int16_t readerCloseResult_ = 0;
    int16_t writerCloseResult_ = 0;
    int32_t writesSeen_ = 0;
    int32_t failingWrite_ = 0;
    int16_t failingWriteCode_ = 0;
    int32_t readersOpened_ = 0;
};

} // namespace veltane::host
