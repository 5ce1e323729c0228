// The scans of a JPEG checked before the decoder sees them, and their coded data walked: the
// decoder takes a marker inside a scan for its end and goes on with zero bits, which comes out as
// made-up pixels and, past the marker, as shifts wider than its bit buffer; and it codes with
// tables the file never defined from memory it never set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Throws JobError ("cannot read NAME: a scan of the JPEG uses AC Huffman table 1, which the file
// does not define", "... names its component 2 twice") for such scans; and ("cannot read NAME:
// truncated: the JPEG data ends early", "cannot read NAME: the JPEG data lacks the restart marker
// after 8 of its 20 MCUs") when a scan holds fewer blocks than its frame declares, or a restart
// interval ends without its marker. The coded data of scans that refine AC coefficients (their
// bits depend on every scan before), and data the decoder refuses by itself (an unknown code),
// are left to the decoder.
void CheckJpegScans(std::span<const uint8_t> bytes, const std::string& name);
