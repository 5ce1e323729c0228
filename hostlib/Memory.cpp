// Fixed blocks and relocatable blocks (handles). Every block is registered, so that releasing
// something the library never handed out is caught instead of corrupting the heap.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginInternal.h"
#include "hostlib/PluginTestControl.h"

namespace {

// A handle is the address of `master`, which points at the block.
struct HandleRecord {
    // Must stay the first member: NewHandle hands out its address, and KnownHandle casts that back
    // to the record.
    char* master;
    int32_t size;
};
static_assert(offsetof(HandleRecord, master) == 0);

// The lock guards everything here, including the two registries.
struct MemoryState {
    std::mutex lock;
    // Maps each live block to the size that was asked for, which is 0 for a zero-sized request.
    std::unordered_map<void*, int32_t> fixedBlocks;
    std::unordered_set<HandleRecord*> handles;
    int32_t successesLeft = -1; // negative: no limit
    int32_t failuresPending = 0;
    int32_t attempts = 0;
    int32_t failures = 0;
    int32_t badReleases = 0;
    unsigned char fillByte = 0;
};

MemoryState& State() {
    static MemoryState state;
    return state;
}

// Decides whether the next allocation may succeed; the caller holds the lock.
bool AllocationAllowed(MemoryState& state) {
    ++state.attempts;
    bool allowed = true;
    // Pending failures come first and use up no successes. With two successes left and one failure
    // pending, the calls go: fail, succeed, succeed, then fail until the limit is changed.
    if (state.failuresPending > 0) {
        --state.failuresPending;
        allowed = false;
    } else if (state.successesLeft == 0) {
        allowed = false;
    } else if (state.successesLeft > 0) {
        --state.successesLeft;
    }
    if (!allowed) {
        ++state.failures;
    }
    return allowed;
}

// A block of at least one byte, so that a zero-sized request still yields a distinct block.
char* RawBlock(MemoryState& state, int32_t size) {
    // malloc(0) may return null, which callers would take for a failed allocation.
    auto* block = static_cast<char*>(std::malloc(size > 0 ? size_t(size) : 1u));
    if (block != nullptr) {
        std::memset(block, state.fillByte, size > 0 ? size_t(size) : 1u);
    }
    return block;
}

void* NewFixedBlock(int32_t size) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    // A negative size is refused before AllocationAllowed runs, so it neither counts as an attempt
    // nor uses up a preset failure.
    if (size < 0 || !AllocationAllowed(state)) {
        return nullptr;
    }
    char* block = RawBlock(state, size);
    if (block != nullptr) {
        state.fixedBlocks.emplace(block, size);
    }
    return block;
}

// Null is ignored without being counted. Releasing a block twice counts as a bad release, because
// the first call already took it out of the registry.
void ReleaseFixedBlock(void* block) {
    if (block == nullptr) {
        return;
    }
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    if (state.fixedBlocks.erase(block) == 0) {
        ++state.badReleases;
        return;
    }
    std::free(block);
}

// Looks the address up without reading through it, so a foreign or already released handle can be
// tested too. The caller holds the lock.
HandleRecord* KnownHandle(MemoryState& state, Handle handle) {
    auto* record = reinterpret_cast<HandleRecord*>(handle);
    return state.handles.count(record) != 0 ? record : nullptr;
}

} // namespace

extern "C" {

void* HOST_CALL NewPtr(int32_t size) {
    return NewFixedBlock(size);
}

void* HOST_CALL AllocPointer(int32_t size) {
    return NewFixedBlock(size);
}

void HOST_CALL FreePointer(void* block) {
    ReleaseFixedBlock(block);
}

void HOST_CALL DisposePtr(void* block) {
    ReleaseFixedBlock(block);
}

// Record and block are two heap allocations but one counted attempt. When the block can't be had,
// the record is freed again, so nothing half-made is registered.
Handle HOST_CALL NewHandle(int32_t size) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    if (size < 0 || !AllocationAllowed(state)) {
        return nullptr;
    }
    auto* record = static_cast<HandleRecord*>(std::malloc(sizeof(HandleRecord)));
    if (record == nullptr) {
        return nullptr;
    }
    record->master = RawBlock(state, size);
    if (record->master == nullptr) {
        std::free(record);
        return nullptr;
    }
    record->size = size;
    state.handles.insert(record);
    return &record->master;
}

void HOST_CALL DisposeHandle(Handle handle) {
    if (handle == nullptr) {
        return;
    }
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    HandleRecord* record = KnownHandle(state, handle);
    if (record == nullptr) {
        ++state.badReleases;
        return;
    }
    // The record goes last, since it holds the pointer to the block.
    state.handles.erase(record);
    std::free(record->master);
    std::free(record);
}

// Answers 0 for null, for an unknown handle and for a real handle of size 0, so 0 alone doesn't
// tell them apart. An unknown handle isn't counted as a bad release here.
int32_t HOST_CALL GetHandleSize(Handle handle) {
    if (handle == nullptr) {
        return 0;
    }
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    HandleRecord* record = KnownHandle(state, handle);
    return record != nullptr ? record->size : 0;
}

// With 0 the very next allocation fails; a negative value lifts the limit.
void HOST_CALL PluginTestFailAllocationsAfter(int32_t successes) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    state.successesLeft = successes < 0 ? -1 : successes;
}

// Replaces the pending number instead of adding to it; zero or less cancels it.
void HOST_CALL PluginTestFailNextAllocations(int32_t count) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    state.failuresPending = count > 0 ? count : 0;
}

void HOST_CALL PluginTestAllocationCounts(int32_t* attempts, int32_t* failures) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    if (attempts != nullptr) {
        *attempts = state.attempts;
    }
    if (failures != nullptr) {
        *failures = state.failures;
    }
}

// Handles are counted once each; their blocks don't appear among the pointers.
void HOST_CALL PluginTestLiveBlocks(int32_t* pointers, int32_t* handles) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    if (pointers != nullptr) {
        *pointers = int32_t(state.fixedBlocks.size());
    }
    if (handles != nullptr) {
        *handles = int32_t(state.handles.size());
    }
}

int32_t HOST_CALL PluginTestBadReleases() {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    return state.badReleases;
}

// Only the low eight bits count, so 0x1CD fills with 0xCD. Blocks handed out earlier keep their
// contents.
void HOST_CALL PluginTestSetFillByte(int32_t value) {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    state.fillByte = static_cast<unsigned char>(value & 0xFF);
}
}

// The registries are left alone: blocks still held elsewhere must remain known, or their later
// release would be counted as bad and their memory never freed.
void ResetMemoryTestState() {
    MemoryState& state = State();
    std::lock_guard guard(state.lock);
    state.successesLeft = -1;
    state.failuresPending = 0;
    state.attempts = 0;
    state.failures = 0;
    state.badReleases = 0;
    state.fillByte = 0;
}
