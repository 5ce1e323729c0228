// The Netpbm formats: PBM, PGM and PPM in their plain (P1, P2, P3) and raw (P4, P5, P6) forms and
// PAM (P7) of 1 to 16 planes, whose tuple type says what they are. Samples of any maximum are
// scaled to 8 bits. PAM is also written, with the tuple type of the planes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/core/HostImage.h"
#include "host/program/ImageHeaders.h"
#include "host/program/PlaneKinds.h"

struct PnmLayout {
    DeclaredImage declared;
    char kind = 0; // the digit after the 'P'
    uint32_t maximum = 0;
    uint64_t dataAt = 0; // where the samples begin
    // What a PAM's tuple type (or a depth above 4 without one) says the planes are.
    std::optional<PlaneKind> planeKind;
};

// The header; throws JobError naming `name` for a header that is cut short or malformed, a
// maximum outside 1 to 65535 and a PAM file of a kind the host cannot take.
PnmLayout ReadPnmLayout(std::span<const uint8_t> bytes, const std::string& name);

// The image, each sample v as round(v x 255 / maximum); `reduced` says whether the file had more
// than 8 bits per sample, `planeKind` (when given) what the planes are. Throws JobError for data
// shorter than the header declares and for samples above the maximum.
veltane::host::Image8 DecodePnm(std::span<const uint8_t> bytes, const std::string& name,
                                bool& reduced, std::optional<PlaneKind>* planeKind = nullptr);

// A PAM file of the image's planes with 8-bit samples and the tuple type given.
std::vector<uint8_t> EncodePam(const veltane::host::Image8& image, const std::string& tupleType);
