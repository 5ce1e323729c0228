// Fixed blocks, handles and the allocation failure control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "contract/UtilityLibrary.h"
#include "hostlib/PluginHostServices.h"
#include "hostlib/PluginTestControl.h"

namespace {

// Allocates and releases through the library's pointer and handle calls and compares the results
// with the test control's books: live blocks, bad releases, attempts and failures. This fixture
// notes the live counts after the reset, and ExpectLive checks the change since then, so blocks
// left over from elsewhere don't disturb a test. The parameterised suite further down makes
// allocations fail on purpose and records the outcome as a string of letters.
class PluginMemory : public testing::Test {
protected:
    void SetUp() override {
        PluginTestReset();
        PluginTestLiveBlocks(&pointersBefore, &handlesBefore);
    }
    void TearDown() override { PluginTestReset(); }

    void ExpectLive(int32_t pointers, int32_t handles) {
        int32_t livePointers = 0;
        int32_t liveHandles = 0;
        PluginTestLiveBlocks(&livePointers, &liveHandles);
        EXPECT_EQ(livePointers - pointersBefore, pointers);
        EXPECT_EQ(liveHandles - handlesBefore, handles);
    }

    int32_t pointersBefore = 0;
    int32_t handlesBefore = 0;
};

TEST_F(PluginMemory, AHandleLeadsToItsBlockThroughTheMasterPointer) {
    Handle handle = NewHandle(12);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(*handle, nullptr);
    EXPECT_EQ(GetHandleSize(handle), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ((*handle)[i], 0) << "new blocks are zero-filled";
    }
    std::memcpy(*handle, "twelve bytes", 12);
    EXPECT_EQ(std::memcmp(*handle, "twelve bytes", 12), 0);
    // A handle counts once, as a handle; the block behind its master pointer isn't added to the
    // fixed blocks.
    ExpectLive(0, 1);
    DisposeHandle(handle);
    ExpectLive(0, 0);
    EXPECT_EQ(PluginTestBadReleases(), 0);
}

TEST_F(PluginMemory, FixedBlocksComeAndGo) {
    void* first = NewPtr(40);
    void* second = AllocPointer(0); // still a distinct block
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ExpectLive(2, 0);
    FreePointer(second);
    DisposePtr(first);
    ExpectLive(0, 0);
    EXPECT_EQ(PluginTestBadReleases(), 0);
}

TEST_F(PluginMemory, NegativeSizesAreRefused) {
    EXPECT_EQ(NewPtr(-1), nullptr);
    EXPECT_EQ(NewHandle(-12), nullptr);
    EXPECT_EQ(AllocPointer(-5), nullptr);
    ExpectLive(0, 0);
}

TEST_F(PluginMemory, ReleasingUnknownOrNullBlocksIsHarmlessAndCounted) {
    int local = 0;
    char* fakeMaster = nullptr;
    FreePointer(nullptr);
    DisposeHandle(nullptr);
    // Releasing null is allowed and not counted as a bad release.
    EXPECT_EQ(PluginTestBadReleases(), 0);
    FreePointer(&local);
    DisposeHandle(&fakeMaster);
    // The size of an unknown handle is 0, and asking for it doesn't count as a bad release.
    EXPECT_EQ(GetHandleSize(&fakeMaster), 0);
    void* block = NewPtr(4);
    DisposePtr(block);
    DisposePtr(block); // twice
    // The three are the address of local, the made-up handle and the second release of block.
    EXPECT_EQ(PluginTestBadReleases(), 3);
}

TEST_F(PluginMemory, TheFillByteCanBeChosen) {
    PluginTestSetFillByte(0xA5);
    auto* block = static_cast<unsigned char*>(NewPtr(3));
    ASSERT_NE(block, nullptr);
    // The first and last of the three bytes are checked, so a fill that stops early shows.
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[2], 0xA5);
    FreePointer(block);
}

// Which of six allocations (NewPtr, NewHandle, AllocPointer in turn) succeed under each control.
struct FailureCase {
    // Used as the test's name, so it must be unique and made of letters, digits and underscores.
    const char* name;
    int32_t failAfter;   // negative: not set
    int32_t failNext;    // 0: not set
    const char* pattern; // one letter per attempt: s succeeded, f failed
};

class AllocationFailures : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { PluginTestReset(); }
    void TearDown() override { PluginTestReset(); }
};

TEST_P(AllocationFailures, FollowTheControl) {
    const FailureCase& c = GetParam();
    // Zero is a real setting here, meaning that every allocation fails, so only a negative value
    // can stand for "not set".
    if (c.failAfter >= 0) {
        PluginTestFailAllocationsAfter(c.failAfter);
    }
    if (c.failNext > 0) {
        PluginTestFailNextAllocations(c.failNext);
    }
    std::string pattern;
    for (int i = 0; i < 6; ++i) {
        bool succeeded = false;
        // Taking the three allocators in turn, twice, shows that they share one count and one set
        // of failure controls.
        switch (i % 3) {
        case 0: {
            void* block = NewPtr(8);
            succeeded = block != nullptr;
            // Released straight away, and null is accepted after a failure. Giving a block back
            // doesn't restore the allowance: "afterTwo" stays at ssffff although both blocks were
            // freed.
            DisposePtr(block);
            break;
        }
        case 1: {
            Handle handle = NewHandle(8);
            succeeded = handle != nullptr;
            DisposeHandle(handle);
            break;
        }
        default: {
            void* block = AllocPointer(8);
            succeeded = block != nullptr;
            FreePointer(block);
            break;
        }
        }
        pattern += succeeded ? 's' : 'f';
    }
    EXPECT_EQ(pattern, c.pattern);
    int32_t attempts = 0;
    int32_t failures = 0;
    PluginTestAllocationCounts(&attempts, &failures);
    // Failed attempts count as attempts too.
    EXPECT_EQ(attempts, 6);
    EXPECT_EQ(failures, int32_t(std::count(pattern.begin(), pattern.end(), 'f')));
}

// In the last case both controls are set. The two forced failures come first and don't use up the
// limit, so the third attempt succeeds as the one allowed, and the remaining three fail: ffsfff.
INSTANTIATE_TEST_SUITE_P(Controls, AllocationFailures,
                         testing::Values(FailureCase{"none", -1, 0, "ssssss"},
                                         FailureCase{"all", 0, 0, "ffffff"},
                                         FailureCase{"afterTwo", 2, 0, "ssffff"},
                                         FailureCase{"nextOne", -1, 1, "fsssss"},
                                         FailureCase{"nextThree", -1, 3, "fffsss"},
                                         FailureCase{"nextTwoThenLimitOfOne", 1, 2, "ffsfff"}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PluginAllocationControl, ResetLiftsTheFailures) {
    PluginTestFailAllocationsAfter(0);
    EXPECT_EQ(NewPtr(1), nullptr);
    PluginTestReset();
    void* block = NewPtr(1);
    EXPECT_NE(block, nullptr);
    FreePointer(block);
    PluginTestFailAllocationsAfter(0);
    PluginTestFailAllocationsAfter(-1); // no limit again
    block = NewPtr(1);
    EXPECT_NE(block, nullptr);
    FreePointer(block);
    PluginTestReset();
}

} // namespace
