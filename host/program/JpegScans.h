// The scans of a JPEG checked before the decoder sees them, and their coded data walked: the
// decoder takes a marker inside a scan for its end and goes on with zero bits, which comes out as
// made-up pixels and, past the marker, as shifts wider than its bit buffer; and it codes with
// tables the file never defined from memory it never set.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/program/JpegRowProgress.h"

// Where each row of MCUs begins in a file of one sequential scan that interleaves every component
// and has no restart intervals, found by the walk below, so that the scan can be cut into rows
// that decode on their own: each row's data, its first DC differences made absolute values.
// Read on other threads as `progress` says the walk has got to them.
struct JpegRowStarts {
    struct FirstDc {
        uint64_t at = 0;   // the bit where the DC code of the block begins
        uint32_t bits = 0; // of the code and its magnitude
        int32_t value = 0; // the predictor after the block
    };
    // The scan's coded data without its stuffing; zero bytes follow it.
    std::vector<uint8_t> data;
    uint64_t endBit = 0;   // where the last MCU ends
    size_t components = 0; // in the scan's order
    // Row by row, the first block of each component in the row's first MCU.
    std::vector<FirstDc> firstDc;
    // Each component's DC code of each magnitude: length << 16 | code, 0 where the table has none.
    std::vector<std::array<uint32_t, 16>> dcCodes;
    JpegRowProgress progress;

    size_t Rows() const { return components == 0 ? 0 : firstDc.size() / components; }
};

// Throws JobError ("cannot read NAME: a scan of the JPEG uses AC Huffman table 1, which the file
// does not define", "... names its component 2 twice") for such scans; and ("cannot read NAME:
// truncated: the JPEG data ends early", "cannot read NAME: the JPEG data lacks the restart marker
// after 8 of its 20 MCUs") when a scan holds fewer blocks than its frame declares, or a restart
// interval ends without its marker. The coded data of scans that refine AC coefficients (their
// bits depend on every scan before), and data the decoder refuses by itself (an unknown code),
// are left to the decoder. Where `rows` is given, publishes how many rows of MCUs of a file's
// first scan are walked (of a sequential scan of every component) and records the rows of a scan
// as above in it as the walk goes; and ends its progress: with the rows kept when the file is of
// that one scan, closed by the end marker.
void CheckJpegScans(std::span<const uint8_t> bytes, const std::string& name,
                    JpegRowStarts* rows = nullptr);
