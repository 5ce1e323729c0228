// What the JPEG decoder takes on trust, checked before it sees the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Throws JobError ("cannot read NAME: the JPEG's Huffman table 1 declares 263 codes; a table
// holds at most 256") for a Huffman table whose code counts add up to more codes than a table
// holds: the decoder writes one entry per code into a table of 256 and would write past it.
void CheckJpegTables(std::span<const uint8_t> bytes, const std::string& name);
