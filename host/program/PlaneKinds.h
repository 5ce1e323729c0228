// What the planes of an image file stand for: the host's image modes beyond grey and RGB, how a
// PAM tuple type or the --planes option names them, and how many planes each takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr int16_t imageModeGrey = 1;
constexpr int16_t imageModeRgb = 3;
constexpr int16_t imageModeCmyk = 4;
constexpr int16_t imageModeMultichannel = 7;
constexpr int16_t imageModeDuotone = 8;
constexpr int16_t imageModeLab = 9;

enum class PlaneKind { grey, rgb, cmyk, lab, multichannel, duotone };

struct PlaneKindTraits {
    const char* option;    // the --planes word
    const char* tupleType; // the PAM tuple type, without "_ALPHA"
    const char* words;     // for messages: "CMYK"
    int16_t imageMode;
    // Colour planes; 0: as many as the file has (multichannel, which has no transparency).
    int16_t colourPlanes;
};

const PlaneKindTraits& TraitsOf(PlaneKind kind);

// The kind a --planes word names; null for another word.
std::optional<PlaneKind> PlaneKindOfOption(const std::string& word);

// The most planes the host takes from one file.
constexpr int32_t maximumImagePlanes = 16;

// A PAM tuple type the host reads: the kind, and whether its last plane is alpha.
struct PamTupleKind {
    PlaneKind kind = PlaneKind::grey;
    bool alpha = false;
};
std::optional<PamTupleKind> PlaneKindOfTupleType(const std::string& tupleType);

// The tuple type a PAM of the kind is written with.
std::string TupleTypeOf(PlaneKind kind, bool alpha);
