/*
 * Translates between PlaneKind and the words that name it, all from one table indexed by the
 * enumeration's value. Lookups by word scan the table and turn the index found back into a kind,
 * so the table and the enumeration must change together.
 */
#include "host/program/PlaneKinds.h"

#include <array>

namespace {

// In the order of the enumeration.
constexpr std::array<PlaneKindTraits, 6> traits = {{
    {"grey", "GRAYSCALE", "grey", imageModeGrey, 1},
    {"rgb", "RGB", "RGB", imageModeRgb, 3},
    {"cmyk", "CMYK", "CMYK", imageModeCmyk, 4},
    {"lab", "LAB", "Lab", imageModeLab, 3},
    {"multichannel", "MULTICHANNEL", "multichannel", imageModeMultichannel, 0},
    {"duotone", "DUOTONE", "duotone", imageModeDuotone, 1},
}};

constexpr const char* alphaSuffix = "_ALPHA";

} // namespace

// The kind is used as an index without a range check, so it must be one of the enumerators.
const PlaneKindTraits& TraitsOf(PlaneKind kind) {
    return traits[size_t(kind)];
}

// The match is exact, case included: "cmyk" is found, "CMYK" is not.
std::optional<PlaneKind> PlaneKindOfOption(const std::string& word) {
    for (size_t index = 0; index < traits.size(); ++index) {
        if (word == traits[index].option) {
            return PlaneKind(index);
        }
    }
    return std::nullopt;
}

std::optional<PamTupleKind> PlaneKindOfTupleType(const std::string& tupleType) {
    // Netpbm's own names for black and white read as grey.
    if (tupleType == "BLACKANDWHITE") {
        return PamTupleKind{PlaneKind::grey, false};
    }
    if (tupleType == "BLACKANDWHITE_ALPHA") {
        return PamTupleKind{PlaneKind::grey, true};
    }
    for (size_t index = 0; index < traits.size(); ++index) {
        // "CMYK" gives cmyk without alpha, and "CMYK_ALPHA" the same kind with it.
        const std::string base = traits[index].tupleType;
        if (tupleType == base) {
            return PamTupleKind{PlaneKind(index), false};
        }
        // Multichannel images have no transparency: every plane is a channel of its own.
        if (traits[index].colourPlanes != 0 && tupleType == base + alphaSuffix) {
            return PamTupleKind{PlaneKind(index), true};
        }
    }
    return std::nullopt;
}

// Adds the suffix for whichever kind is given; PlaneKindOfTupleType does not read it back for
// multichannel, so alpha should be false there.
std::string TupleTypeOf(PlaneKind kind, bool alpha) {
    return std::string(TraitsOf(kind).tupleType) + (alpha ? alphaSuffix : "");
}
