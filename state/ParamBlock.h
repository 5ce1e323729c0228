// The persistent parameters, kept by the host behind the `parameters` handle from run to run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/Vocabulary.h"

struct FilterGlobals;

struct ParamBlock {
    float radius;
    float threshold;
    int16_t quality; // SmoothQuality
    int16_t mode;    // SmoothMode
};
static_assert(sizeof(ParamBlock) == 12);
static_assert(offsetof(ParamBlock, radius) == 0);
static_assert(offsetof(ParamBlock, threshold) == 4);
static_assert(offsetof(ParamBlock, quality) == 8);
static_assert(offsetof(ParamBlock, mode) == 10);

constexpr float defaultRadius = 3.0f;
constexpr float defaultThreshold = 25.0f;
constexpr int16_t defaultQuality = smoothQualityLow;
constexpr int16_t defaultMode = smoothModeNormal;

// The block behind the host record's parameters handle, reached afresh on every use; null while
// the host holds no handle or the handle holds no block.
ParamBlock* ParamBlockOf(const FilterGlobals* globals);

// Copies the block into the working values, bit for bit. Does nothing without a block.
void LoadParams(FilterGlobals* globals);

// Writes the defaults (defaults true) or the working values into the block. Does nothing
// without a block.
void StoreParams(FilterGlobals* globals, bool defaults);
