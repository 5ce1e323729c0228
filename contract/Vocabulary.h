// The words the module and its host share on the wire: the scripting event, the descriptor keys
// and enumeration codes of the four parameters, the values those codes stand for, the range of
// Radius and Threshold, and the result codes both sides hand back. Portable: no host record.
#pragma once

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

// Unknown codes fall back to Low and Normal.
constexpr int16_t QualityFromCode(uint32_t code) {
    switch (code) {
    case qualityMediumCode:
        return smoothQualityMedium;
    case qualityHighCode:
        return smoothQualityHigh;
    default:
        return smoothQualityLow;
    }
}

constexpr int16_t ModeFromCode(uint32_t code) {
    switch (code) {
    case modeEdgeOnlyCode:
        return smoothModeEdgeOnly;
    case modeOverlayEdgeCode:
        return smoothModeOverlayEdge;
    default:
        return smoothModeNormal;
    }
}

// Values other than Medium / High and Edge Only / Overlay Edge are written as Low and Normal.
constexpr uint32_t CodeFromQuality(int16_t quality) {
    switch (quality) {
    case smoothQualityMedium:
        return qualityMediumCode;
    case smoothQualityHigh:
        return qualityHighCode;
    default:
        return qualityLowCode;
    }
}

constexpr uint32_t CodeFromMode(int16_t mode) {
    switch (mode) {
    case smoothModeEdgeOnly:
        return modeEdgeOnlyCode;
    case smoothModeOverlayEdge:
        return modeOverlayEdgeCode;
    default:
        return modeNormalCode;
    }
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
