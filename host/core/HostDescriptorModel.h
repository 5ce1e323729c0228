// The host's scripting descriptors: ordered lists of keyed, typed values, and the reader and
// writer procedure tables through which the utility library and the module reach them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "contract/HostDescriptors.h"

namespace veltane::host {

constexpr uint32_t typeDouble = FourCharCode("doub");
constexpr uint32_t typeEnumerated = FourCharCode("enum");
constexpr uint32_t typeInteger = FourCharCode("long");
constexpr uint32_t typeBoolean = FourCharCode("bool");

struct EnumValue {
    uint32_t type = 0;
    uint32_t code = 0;
    bool operator==(const EnumValue&) const = default;
};

// 'doub', 'enum', 'long', 'bool'.
using DescriptorValue = std::variant<double, EnumValue, int32_t, bool>;

struct DescriptorEntry {
    uint32_t key = 0;
    DescriptorValue value;

    uint32_t TypeCode() const;
    bool operator==(const DescriptorEntry&) const;
};

struct Descriptor {
    std::vector<DescriptorEntry> entries;

    Descriptor& AddDouble(uint32_t key, double value);
    Descriptor& AddEnum(uint32_t key, uint32_t type, uint32_t code);
    Descriptor& AddInteger(uint32_t key, int32_t value);
    Descriptor& AddBoolean(uint32_t key, bool value);

    const DescriptorEntry* Find(uint32_t key) const; // the first entry with the key
    std::optional<double> DoubleAt(uint32_t key) const;
    std::optional<EnumValue> EnumAt(uint32_t key) const;

    bool operator==(const Descriptor&) const = default;
};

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

    // Bookkeeping for tests: readers and writers opened, and those still open.
    int32_t ReadersOpened() const { return readersOpened_; }
    int32_t WritersOpened() const { return writersOpened_; }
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
    int16_t readerCloseResult_ = 0;
    int16_t writerCloseResult_ = 0;
    int32_t writesSeen_ = 0;
    int32_t failingWrite_ = 0;
    int16_t failingWriteCode_ = 0;
    int32_t readersOpened_ = 0;
    int32_t writersOpened_ = 0;
};

} // namespace veltane::host
