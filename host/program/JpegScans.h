// The coded data of a sequential JPEG walked before the decoder sees it: the decoder takes a
// marker inside a scan for its end and goes on with zero bits, which comes out as made-up pixels
// and, past the marker, as shifts wider than its bit buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Throws JobError ("cannot read NAME: truncated: the JPEG data ends early", "cannot read NAME:
// the JPEG data lacks the restart marker after 8 of its 20 MCUs") when a scan of a sequential
// Huffman-coded file holds fewer blocks than its frame declares, or a restart interval ends
// without its marker. Progressive files and data the decoder refuses by itself (an unknown code,
// a missing table) are left to the decoder.
void CheckJpegScans(std::span<const uint8_t> bytes, const std::string& name);
