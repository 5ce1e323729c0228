// The words the module and its host share on the wire: the scripting event, the descriptor keys
// and enumeration codes of the four parameters, the values those codes stand for, the range of
// Radius and Threshold, the result codes both sides hand back and the keys of the module's host
// properties. Portable: no host record.
#pragma once

#include <cstddef>
#include <cstdint>

// Four-character code, first character in the most significant byte.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// The module's scripting event.
constexpr uint32_t smoothingEventClass = FourCharCode("Fltr");
constexpr uint32_t smoothingEventId = FourCharCode("Vltn");

constexpr uint32_t radiusKey = FourCharCode("Rds ");
constexpr uint32_t thresholdKey = FourCharCode("Thsh");
constexpr uint32_t qualityKey = FourCharCode("VlQy");
constexpr uint32_t modeKey = FourCharCode("VlMd");

// The enumerations are typed by their own keys.
constexpr uint32_t qualityEnumType = qualityKey;
constexpr uint32_t modeEnumType = modeKey;

constexpr uint32_t qualityLowCode = FourCharCode("VQLw");
constexpr uint32_t qualityMediumCode = FourCharCode("VQMd");
constexpr uint32_t qualityHighCode = FourCharCode("VQHg");

constexpr uint32_t modeNormalCode = FourCharCode("VMNr");
constexpr uint32_t modeEdgeOnlyCode = FourCharCode("VMEg");
constexpr uint32_t modeOverlayEdgeCode = FourCharCode("VMOv");

// Sweeps per pass.
enum SmoothQuality : int16_t {
    smoothQualityLow = 5,
    smoothQualityMedium = 15,
    smoothQualityHigh = 40,
};

enum SmoothMode : int16_t {
    smoothModeNormal = 0,
    smoothModeEdgeOnly = 1,
    smoothModeOverlayEdge = 2,
};

// Each enumeration's values and their codes; the first entry is what unknown codes and values
// fall back to (Low and Normal).
struct EnumTerm {
    int16_t value;
    uint32_t code;
};
constexpr EnumTerm qualityTerms[] = {
    {smoothQualityLow, qualityLowCode},
    {smoothQualityMedium, qualityMediumCode},
    {smoothQualityHigh, qualityHighCode},
};
constexpr EnumTerm modeTerms[] = {
    {smoothModeNormal, modeNormalCode},
    {smoothModeEdgeOnly, modeEdgeOnlyCode},
    {smoothModeOverlayEdge, modeOverlayEdgeCode},
};

template <size_t count>
constexpr int16_t ValueOfCode(const EnumTerm (&terms)[count], uint32_t code) {
    for (const EnumTerm& term : terms) {
        if (term.code == code) {
            return term.value;
        }
    }
    return terms[0].value;
}

template <size_t count>
constexpr uint32_t CodeOfValue(const EnumTerm (&terms)[count], int16_t value) {
    for (const EnumTerm& term : terms) {
        if (term.value == value) {
            return term.code;
        }
    }
    return terms[0].code;
}

constexpr int16_t QualityFromCode(uint32_t code) {
    return ValueOfCode(qualityTerms, code);
}
constexpr int16_t ModeFromCode(uint32_t code) {
    return ValueOfCode(modeTerms, code);
}
constexpr uint32_t CodeFromQuality(int16_t quality) {
    return CodeOfValue(qualityTerms, quality);
}
constexpr uint32_t CodeFromMode(int16_t mode) {
    return CodeOfValue(modeTerms, mode);
}

// Radius and Threshold both take this range; the module clamps recorded values to it.
constexpr double smallestRangeValue = 0.1;
constexpr double largestRangeValue = 100.0;

// Result codes the module hands back, signed 16-bit as both sides pass them; the host answers
// its callbacks with the first three too.
constexpr int16_t noError = 0;
constexpr int16_t outOfMemoryError = -108;
constexpr int16_t userCancelledError = -128;
constexpr int16_t dialogNotShownError = -1;
constexpr int16_t previewClassRefusedError = 1;
constexpr int16_t unknownSelectorError = -30100;
constexpr int16_t missingHostFacilityError = -30900;

// The host properties of the module's own vendor, all at index 0.
constexpr uint32_t moduleVendorCode = FourCharCode("KRVN");
// How many threads the engine may use for a run, read with the property getter; the value is 1
// or more. A host without it answers non-zero (propertyUnknownError), and the module then uses
// every processor.
constexpr uint32_t engineThreadsKey = FourCharCode("VThr");
// Set with the property setter to 1 before the parameter dialog opens and to 0 after it closed:
// while it is 1 the module's own modal loop handles the messages.
constexpr uint32_t dialogWatchKey = FourCharCode("wtch");
constexpr int32_t mostEngineThreads = 64;
constexpr int16_t propertyUnknownError = -30901;
