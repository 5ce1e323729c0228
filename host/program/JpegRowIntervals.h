// The rows of a JPEG scan without restart intervals recoded as intervals of one row each, so
// that strips of rows decode on their own: each row byte-aligned, the first DC difference of
// each component made its value (the predictor starts again at a restart), the rest of the
// row's bits as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/program/JpegScans.h"

// Whether the file's DC tables have a code for each first DC value of rows `first` to `end`.
bool RowsRecodable(const JpegRowStarts& rows, size_t first, size_t end);

// Appends the coded data of rows `first` to `end` (past the first), stuffed, with the restart
// markers RST0, RST1, ... between the rows. The rows must be recodable.
void AppendRowIntervals(const JpegRowStarts& rows, size_t first, size_t end,
                        std::vector<uint8_t>& out);
