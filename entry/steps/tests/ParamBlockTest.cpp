/*
 * Exercises the copies between the working values in the globals and the parameter block behind
 * the host's handle. LoadParams goes from block to globals; StoreParams goes the other way, or
 * writes the defaults when its flag is true. The tests pin down exact bits, a moved block and an
 * absent one.
 */
#include "state/ParamBlock.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "entry/steps/tests/StepFixture.h"

namespace {

// Comparing bits is needed because a NaN is not equal to itself and -0.0 equals 0.0, so a float
// comparison would prove nothing here.
uint32_t BitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatOfBits(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

using ParamBlockCopies = StepFixture;

TEST_F(ParamBlockCopies, DefaultsAreWrittenIntoTheBlock) {
    GiveBlock({9.0f, 9.0f, 40, 2});
    globals.radius = 1.0f; // the working values play no part
    StoreParams(&globals, true);
    EXPECT_EQ(Block().radius, 3.0f);
    EXPECT_EQ(Block().threshold, 25.0f);
    EXPECT_EQ(Block().quality, 5);
    EXPECT_EQ(Block().mode, 0);
    EXPECT_EQ(globals.radius, 1.0f);
}

TEST_F(ParamBlockCopies, WorkingValuesAreStoredIntoTheBlock) {
    GiveBlock({9.0f, 9.0f, 40, 2});
    globals.radius = 4.5f;
    globals.threshold = 61.5f;
    globals.quality = 15;
    globals.mode = 1;
    StoreParams(&globals, false);
    EXPECT_EQ(Block().radius, 4.5f);
    EXPECT_EQ(Block().threshold, 61.5f);
    EXPECT_EQ(Block().quality, 15);
    EXPECT_EQ(Block().mode, 1);
}

TEST_F(ParamBlockCopies, LoadingCopiesEveryBit) {
    // A signalling NaN and a negative zero survive only a copy that does not compute.
    GiveBlock({FloatOfBits(0x7F800001u), FloatOfBits(0x80000000u), -3, 32767});
    LoadParams(&globals);
    EXPECT_EQ(BitsOf(globals.radius), 0x7F800001u);
    EXPECT_EQ(BitsOf(globals.threshold), 0x80000000u);
    EXPECT_EQ(globals.quality, -3);
    EXPECT_EQ(globals.mode, 32767);
}

TEST_F(ParamBlockCopies, TheBlockIsReachedThroughTheHandleEveryTime) {
    GiveBlock({1.0f, 2.0f, 15, 1});
    ParamBlock moved{7.0f, 8.0f, 40, 2};
    // The block is swapped for a local one, so the original pointer has to be put back before the
    // test ends.
    char* const original = *record.parameters;
    *record.parameters = reinterpret_cast<char*>(&moved); // the host moved the block
    LoadParams(&globals);
    *record.parameters = original;
    EXPECT_EQ(globals.radius, 7.0f);
    EXPECT_EQ(globals.mode, 2);
}

TEST_F(ParamBlockCopies, WithoutABlockNothingHappens) {
    char* noBlock = nullptr;
    // Covers both kinds of absence: no handle, and a handle whose block pointer is null.
    for (const Handle handle : {Handle{nullptr}, &noBlock}) {
        record.parameters = handle;
        globals.radius = 6.0f;
        EXPECT_EQ(ParamBlockOf(&globals), nullptr);
        LoadParams(&globals);
        StoreParams(&globals, true);
        StoreParams(&globals, false);
        EXPECT_EQ(globals.radius, 6.0f);
        EXPECT_EQ(noBlock, nullptr);
    }
    // The record would otherwise keep the address of a local variable.
    record.parameters = nullptr;
}

} // namespace
